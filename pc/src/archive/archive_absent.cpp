// Where there is no archive library (the page): no file is an archive, so no reader is ever
// made. Drive C: then shows every archive as the file it is.
#include "archive/archive_reader.h"

namespace pc {

namespace archive_detail {
struct Source {};
struct Session {};
}  // namespace archive_detail

ArchiveReader::~ArchiveReader() = default;

std::unique_ptr<ArchiveReader> ArchiveReader::OpenFile(const std::filesystem::path&,
                                                       std::shared_ptr<ArchiveBudget>,
                                                       ArchiveFault* fault) {
  if (fault != nullptr) *fault = ArchiveFault::NotAnArchive;
  return nullptr;
}

std::unique_ptr<ArchiveReader> ArchiveReader::OpenBytes(ArchiveBytes,
                                                        std::shared_ptr<ArchiveBudget>,
                                                        ArchiveFault* fault) {
  if (fault != nullptr) *fault = ArchiveFault::NotAnArchive;
  return nullptr;
}

std::span<const uint32_t> ArchiveReader::Children(uint32_t) const {
  return {};
}

ArchiveBytes ArchiveReader::ReadMember(uint32_t, ArchiveFault* fault) {
  if (fault != nullptr) *fault = ArchiveFault::NotAFile;
  return nullptr;
}

ArchiveFault ArchiveReader::ReadHead(uint32_t, std::span<uint8_t>, size_t* got) {
  *got = 0;
  return ArchiveFault::NotAFile;
}

void ArchiveReader::Rest() {}

bool IsArchiveFile(const std::filesystem::path&, ArchiveBudget*) {
  return false;
}

bool IsArchiveBytes(std::span<const uint8_t>) {
  return false;
}

bool IsArchiveHead(std::span<const uint8_t>, bool, ArchiveBudget*) {
  return false;
}

bool MightBeArchiveHead(std::span<const uint8_t>) {
  return false;
}

}  // namespace pc
