#pragma once
// libarchive, opened when the first pack is met rather than at start-up (it brings ICU and
// libxml2 with it, and most runs read no pack): the functions the reader uses, looked up
// once. Without the library no file is a pack, which is said once on stderr.
#include <archive.h>
#include <archive_entry.h>

namespace pc {

struct ArchiveLibrary {
  decltype(&::archive_entry_filetype) EntryFiletype;
  decltype(&::archive_entry_hardlink) EntryHardlink;
  decltype(&::archive_entry_is_encrypted) EntryIsEncrypted;
  decltype(&::archive_entry_mtime) EntryMtime;
  decltype(&::archive_entry_mtime_is_set) EntryMtimeIsSet;
  decltype(&::archive_entry_pathname) EntryPathname;
  decltype(&::archive_entry_pathname_utf8) EntryPathnameUtf8;
  decltype(&::archive_entry_size) EntrySize;
  decltype(&::archive_entry_size_is_set) EntrySizeIsSet;
  decltype(&::archive_error_string) ErrorString;
  decltype(&::archive_filter_count) FilterCount;
  decltype(&::archive_filter_name) FilterName;
  decltype(&::archive_format) Format;
  decltype(&::archive_read_data) ReadData;
  decltype(&::archive_read_data_block) ReadDataBlock;
  decltype(&::archive_read_free) ReadFree;
  decltype(&::archive_read_new) ReadNew;
  decltype(&::archive_read_next_header) ReadNextHeader;
  decltype(&::archive_read_open1) ReadOpen1;
  decltype(&::archive_read_set_callback_data) ReadSetCallbackData;
  decltype(&::archive_read_set_read_callback) ReadSetReadCallback;
  decltype(&::archive_read_set_seek_callback) ReadSetSeekCallback;
  decltype(&::archive_read_set_skip_callback) ReadSetSkipCallback;
  decltype(&::archive_read_support_format_7zip) ReadSupportFormat7zip;
  decltype(&::archive_read_support_format_lha) ReadSupportFormatLha;
  decltype(&::archive_read_support_format_rar) ReadSupportFormatRar;
  decltype(&::archive_read_support_format_rar5) ReadSupportFormatRar5;
  decltype(&::archive_read_support_format_tar) ReadSupportFormatTar;
  decltype(&::archive_read_support_format_zip_seekable) ReadSupportFormatZipSeekable;
  decltype(&::archive_read_support_format_zip_streamable) ReadSupportFormatZipStreamable;
  decltype(&::archive_set_error) SetError;
  decltype(&::archive_read_support_filter_bzip2) ReadSupportFilterBzip2;
  decltype(&::archive_read_support_filter_compress) ReadSupportFilterCompress;
  decltype(&::archive_read_support_filter_gzip) ReadSupportFilterGzip;
  decltype(&::archive_read_support_filter_lz4) ReadSupportFilterLz4;
  decltype(&::archive_read_support_filter_lzip) ReadSupportFilterLzip;
  decltype(&::archive_read_support_filter_xz) ReadSupportFilterXz;
  decltype(&::archive_read_support_filter_zstd) ReadSupportFilterZstd;
};

// The library, opened and its functions looked up on the first call; null when it cannot
// be opened or lacks one of them.
const ArchiveLibrary* OpenArchiveLibrary();

}  // namespace pc
