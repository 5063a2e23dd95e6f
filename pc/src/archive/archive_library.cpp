#include "archive/archive_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace pc {

namespace {

// The soname of the libarchive the build's headers describe.
constexpr const char* kLibrary = "libarchive.so.13";

template <typename Function>
bool Find(void* library, const char* name, Function& out) {
  out = reinterpret_cast<Function>(::dlsym(library, name));
  return out != nullptr;
}

// libarchive turns a ZIP's and an LHA's DOS times into Unix ones with mktime, once a
// member; with TZ unset the C library looks at /etc/localtime again on every call (four
// stats a member, most of a big ZIP's listing). Named, the same zone is read once. Set
// before main, while the process has one thread (setenv beside another thread's getenv —
// a window's sound, the gallery's workers — is a data race), and only when unset: the
// zone a user set stays theirs.
[[maybe_unused]] const bool kTimeZoneNamed = [] {
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  return true;
}();

ArchiveLibrary* Load() {
  // Kept for the life of the process, as a library linked in would be.
  void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "vuriduz: %s cannot be loaded, so packs are shown as the files they are\n",
                 kLibrary);
    return nullptr;
  }
  static ArchiveLibrary functions;
  const bool all =
      Find(library, "archive_entry_filetype", functions.EntryFiletype) &&
      Find(library, "archive_entry_hardlink", functions.EntryHardlink) &&
      Find(library, "archive_entry_is_encrypted", functions.EntryIsEncrypted) &&
      Find(library, "archive_entry_mtime", functions.EntryMtime) &&
      Find(library, "archive_entry_mtime_is_set", functions.EntryMtimeIsSet) &&
      Find(library, "archive_entry_pathname", functions.EntryPathname) &&
      Find(library, "archive_entry_pathname_utf8", functions.EntryPathnameUtf8) &&
      Find(library, "archive_entry_size", functions.EntrySize) &&
      Find(library, "archive_entry_size_is_set", functions.EntrySizeIsSet) &&
      Find(library, "archive_error_string", functions.ErrorString) &&
      Find(library, "archive_filter_count", functions.FilterCount) &&
      Find(library, "archive_filter_name", functions.FilterName) &&
      Find(library, "archive_format", functions.Format) &&
      Find(library, "archive_read_data", functions.ReadData) &&
      Find(library, "archive_read_data_block", functions.ReadDataBlock) &&
      Find(library, "archive_read_free", functions.ReadFree) &&
      Find(library, "archive_read_new", functions.ReadNew) &&
      Find(library, "archive_read_next_header", functions.ReadNextHeader) &&
      Find(library, "archive_read_open1", functions.ReadOpen1) &&
      Find(library, "archive_read_set_callback_data", functions.ReadSetCallbackData) &&
      Find(library, "archive_read_set_read_callback", functions.ReadSetReadCallback) &&
      Find(library, "archive_read_set_seek_callback", functions.ReadSetSeekCallback) &&
      Find(library, "archive_read_set_skip_callback", functions.ReadSetSkipCallback) &&
      Find(library, "archive_read_support_format_7zip", functions.ReadSupportFormat7zip) &&
      Find(library, "archive_read_support_format_lha", functions.ReadSupportFormatLha) &&
      Find(library, "archive_read_support_format_rar", functions.ReadSupportFormatRar) &&
      Find(library, "archive_read_support_format_rar5", functions.ReadSupportFormatRar5) &&
      Find(library, "archive_read_support_format_tar", functions.ReadSupportFormatTar) &&
      Find(library, "archive_read_support_format_zip_seekable",
           functions.ReadSupportFormatZipSeekable) &&
      Find(library, "archive_read_support_format_zip_streamable",
           functions.ReadSupportFormatZipStreamable) &&
      Find(library, "archive_set_error", functions.SetError) &&
      Find(library, "archive_read_support_filter_bzip2", functions.ReadSupportFilterBzip2) &&
      Find(library, "archive_read_support_filter_compress", functions.ReadSupportFilterCompress) &&
      Find(library, "archive_read_support_filter_gzip", functions.ReadSupportFilterGzip) &&
      Find(library, "archive_read_support_filter_lz4", functions.ReadSupportFilterLz4) &&
      Find(library, "archive_read_support_filter_lzip", functions.ReadSupportFilterLzip) &&
      Find(library, "archive_read_support_filter_xz", functions.ReadSupportFilterXz) &&
      Find(library, "archive_read_support_filter_zstd", functions.ReadSupportFilterZstd);
  if (!all) {
    std::fprintf(stderr,
                 "vuriduz: %s lacks a function it should have, so packs are shown as files\n",
                 kLibrary);
    return nullptr;
  }
  return &functions;
}

}  // namespace

const ArchiveLibrary* OpenArchiveLibrary() {
  static const ArchiveLibrary* const library = Load();
  return library;
}

}  // namespace pc
