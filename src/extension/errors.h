#pragma once

#include "base/error.h"

// The fixed messages of the extension packages. Each is one shared error value, so callers
// recognise a failure by identity (error.is(sizeError())) rather than by its text.
namespace pembrel::extension {

// Store links.
const Error& notStoreLinkError();
const Error& noExtensionInLinkError();

// Package download.
const Error& unavailableError();
const Error& sizeError();

// CRX packages.
const Error& unsupportedPackageError();
const Error& headerInvalidError();
const Error& headerIncompleteError();
const Error& noIdentifierError();
const Error& identifierMismatchError();
const Error& signatureError();
const Error& notCrxError();
const Error& crxVersionError();
const Error& noZipInCrxError();

// Unpacking.
const Error& zipUnreadableError();
const Error& importLimitError();
const Error& irregularEntryError();
const Error& symlinkChoiceError();
const Error& wrongFileChoiceError();
const Error& notZipFileError();
const Error& noManifestFolderError();
const Error& folderSymlinkError();
const Error& folderIrregularError();

// Manifests.
const Error& noManifestError();
const Error& noNameError();
const Error& unterminatedCommentError();
const Error& trailingContentError();

}  // namespace pembrel::extension
