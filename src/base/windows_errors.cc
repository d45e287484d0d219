/*
 * Maps a Windows system error code to an errno value with a single switch; several codes share one
 * result, so the mapping cannot be reversed.
 */
#include "base/windows_errors.h"

#include <windows.h>

#include <cerrno>

namespace pembrel {

int posixErrorOf(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    // Zero, the Windows code for success, also ends up here, so call this only after a failure.
    default:
      return EIO;
  }
}

}  // namespace pembrel
