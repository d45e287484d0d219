/*
 * Builds the fixed failure values for store links, downloads, package checks, unpacking and
 * manifest reading. A macro turns each entry below into a function that owns one Error and returns
 * a reference to it, so repeated calls give the same object and a comparison by identity can
 * succeed. The macro is undefined at the end, which keeps it local to this list.
 */
#include "extension/errors.h"

namespace pembrel::extension {

// The Error is a function-local static: the first call builds it, concurrent first calls wait for
// that one construction, and it lasts until the program ends. Initialisation order between source
// files therefore does not matter.
#define PEMBREL_SHARED_ERROR(function, text) \
  const Error& function() {                  \
    static const Error error(text);          \
    return error;                            \
  }

// The limits quoted in these texts are literals: 128 MB matches kMaxPackageBytes, while 256 MB and
// 20,000 match kMaxUnpackedBytes and kMaxEntries. A change in limits.h needs the same change here.
PEMBREL_SHARED_ERROR(notStoreLinkError,
                     "Paste an HTTPS extension detail link from the Chrome Web Store.")
PEMBREL_SHARED_ERROR(noExtensionInLinkError,
                     "This Chrome Web Store link does not identify an extension.")

PEMBREL_SHARED_ERROR(
    unavailableError,
    "Google could not provide this extension. It may be unavailable or require a purchase.")
PEMBREL_SHARED_ERROR(sizeError, "This extension exceeds the 128 MB download limit.")

PEMBREL_SHARED_ERROR(unsupportedPackageError, "Google returned an unsupported extension package.")
PEMBREL_SHARED_ERROR(headerInvalidError, "The CRX header is invalid.")
PEMBREL_SHARED_ERROR(headerIncompleteError, "The CRX header is incomplete.")
PEMBREL_SHARED_ERROR(noIdentifierError, "The CRX package has no valid extension identifier.")
PEMBREL_SHARED_ERROR(identifierMismatchError,
                     "The downloaded package does not match the requested Chrome extension.")
PEMBREL_SHARED_ERROR(signatureError, "The downloaded extension's signature could not be verified.")
PEMBREL_SHARED_ERROR(notCrxError, "This file is not a Chrome extension package.")
PEMBREL_SHARED_ERROR(crxVersionError, "This CRX package version is not supported.")
PEMBREL_SHARED_ERROR(noZipInCrxError, "The CRX package does not contain a ZIP archive.")

PEMBREL_SHARED_ERROR(zipUnreadableError, "This extension's ZIP archive could not be read.")
PEMBREL_SHARED_ERROR(importLimitError,
                     "This extension exceeds the 256 MB or 20,000-file import limit.")
PEMBREL_SHARED_ERROR(irregularEntryError,
                     "Extension packages can contain only regular files and folders.")
PEMBREL_SHARED_ERROR(symlinkChoiceError,
                     "Choose an extension folder or archive, not a symbolic link.")
PEMBREL_SHARED_ERROR(wrongFileChoiceError,
                     "Choose a ZIP, CRX, or unpacked extension folder (archives up to 128 MB).")
PEMBREL_SHARED_ERROR(notZipFileError, "This file is not a valid extension ZIP archive.")
PEMBREL_SHARED_ERROR(noManifestFolderError, "Choose the folder that contains manifest.json.")
PEMBREL_SHARED_ERROR(folderSymlinkError, "Extension folders cannot contain symbolic links.")
PEMBREL_SHARED_ERROR(folderIrregularError,
                     "Extension folders can contain only regular files and folders.")

PEMBREL_SHARED_ERROR(noManifestError, "This extension has no manifest.json.")
PEMBREL_SHARED_ERROR(noNameError, "This extension's manifest has no name.")
PEMBREL_SHARED_ERROR(unterminatedCommentError, "unterminated comment")
PEMBREL_SHARED_ERROR(trailingContentError, "unexpected content after the JSON value")

#undef PEMBREL_SHARED_ERROR

}  // namespace pembrel::extension
