#include "archive/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/member_path.h"
#include "tests/pc/archive_fixtures.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace pc::test;

// --- Looking at a listing ------------------------------------------------------------------

std::string PathOf(const ArchiveReader& r, uint32_t entry) {
  std::string path;
  for (uint32_t e = entry; e != ArchiveReader::kRoot; e = r.Entries()[e].Parent) {
    path = r.Entries()[e].Name + (path.empty() ? "" : "/" + path);
  }
  return path;
}

// Every entry below the root in entry order, directories marked with a trailing '/'.
std::vector<std::string> Listing(const ArchiveReader& r) {
  std::vector<std::string> out;
  for (uint32_t e = 1; e < r.Entries().size(); ++e) {
    out.push_back(PathOf(r, e) + (r.Entries()[e].IsDirectory ? "/" : ""));
  }
  return out;
}

uint32_t EntryAt(const ArchiveReader& r, const std::string& path) {
  for (uint32_t e = 1; e < r.Entries().size(); ++e) {
    if (PathOf(r, e) == path && !r.Entries()[e].IsDirectory) return e;
  }
  return UINT32_MAX;
}

std::string Text(const ArchiveBytes& bytes) {
  if (!bytes) return "<null>";
  return std::string(reinterpret_cast<const char*>(bytes->Bytes().data()), bytes->Size());
}

ArchiveBytes BytesOf(const std::string& s, std::shared_ptr<ArchiveBudget> budget) {
  return CopyArchiveBytes(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()),
      std::move(budget));
}

std::unique_ptr<ArchiveReader> OpenString(const std::string& s,
                                          std::shared_ptr<ArchiveBudget> budget,
                                          ArchiveFault* fault = nullptr) {
  return ArchiveReader::OpenBytes(BytesOf(s, budget), budget, fault);
}

bool IsArchive(const std::string& s) {
  return IsArchiveBytes(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// Small limits, so that bombs are a few kilobytes.
ArchiveLimits SmallLimits() {
  return ArchiveLimits{
      .MemberBytes = 1 << 20, .HeldBytes = 2 << 20, .StreamBytes = 8 << 20, .Entries = 20000};
}

// --- Member paths ----------------------------------------------------------------------------

TEST(MemberPath, EverythingStaysInside) {
  struct Case {
    std::string stored;
    std::vector<std::string> parts;
  };
  const std::string longName(300, 'x');
  const Case cases[] = {
      {"PIECE.ANS", {"PIECE.ANS"}},
      {"GROUP/1996/PIECE.ANS", {"GROUP", "1996", "PIECE.ANS"}},
      {"GROUP\\PIECE.ANS", {"GROUP", "PIECE.ANS"}},
      {"/etc/passwd", {"etc", "passwd"}},
      {"../../PIECE.ANS", {"PIECE.ANS"}},
      {"A/../B", {"A", "B"}},
      {"..\\..\\X", {"X"}},
      {"./A//B/./", {"A", "B"}},
      {"C:\\ART\\X.ANS", {"C:", "ART", "X.ANS"}},
      {std::string("A.ANS\0/../../x", 14), {"A.ANS"}},
      {"...", {"..."}},  // not a parent: just an odd name for the DOS view to alias
      {".hidden", {".hidden"}},
      {"", {}},
      {"/", {}},
      {"../..", {}},
      {std::string("\0A", 2), {}},
      {longName, {std::string(kMemberComponentBytes, 'x')}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitMemberPath(c.stored), c.parts) << c.stored;

  std::string deep;
  for (size_t i = 0; i < kMemberDepth; ++i) deep += "d/";
  EXPECT_EQ(SplitMemberPath(deep + "x").size(), 0u) << "one level too deep";
  EXPECT_EQ(SplitMemberPath(deep).size(), kMemberDepth);
}

// --- Formats ----------------------------------------------------------------------------------

TEST(ArchiveFormats, ListAndReadEveryWrittenFormat) {
  const std::string big = Noise(100000, 7);
  const std::vector<Member> members = {
      {"FILE_ID.DIZ", "a pack\r\n"},
      {"GROUP/", "", true},
      {"GROUP/PIECE.ANS", "\x1b[1;31mred\x1b[0m\r\n"},
      {"GROUP/SUB/DEEP.ANS", big},
      {"EMPTY.TXT", ""},
  };
  for (Kind kind : kAllKinds) {
    SCOPED_TRACE(KindName(kind));
    if (!Writable(kind)) {
      std::printf("%s: not written by this libarchive, left out\n", KindName(kind));
      continue;
    }
    const std::string archive = Write(kind, members);
    auto budget = std::make_shared<ArchiveBudget>();
    ArchiveFault fault = ArchiveFault::None;
    auto r = OpenString(archive, budget, &fault);
    ASSERT_TRUE(r) << ArchiveFaultName(fault);
    EXPECT_TRUE(r->Complete());
    EXPECT_TRUE(IsArchive(archive));
    EXPECT_THAT(Listing(*r), ElementsAre("FILE_ID.DIZ", "GROUP/", "GROUP/PIECE.ANS", "GROUP/SUB/",
                                         "GROUP/SUB/DEEP.ANS", "EMPTY.TXT"));
    EXPECT_THAT(r->Children(ArchiveReader::kRoot), ElementsAre(1, 2, 6));
    const uint32_t deep = EntryAt(*r, "GROUP/SUB/DEEP.ANS");
    ASSERT_NE(deep, UINT32_MAX);
    EXPECT_EQ(r->Entries()[deep].Size, big.size());
    EXPECT_EQ(r->Entries()[deep].Modified, 700000000);
    // Out of order on purpose: the cursor goes forward, and starts over when it must.
    for (const char* path : {"GROUP/PIECE.ANS", "EMPTY.TXT", "FILE_ID.DIZ", "GROUP/SUB/DEEP.ANS"}) {
      const auto it = std::find_if(members.begin(), members.end(),
                                   [&](const Member& m) { return m.Path == path; });
      EXPECT_EQ(Text(r->ReadMember(EntryAt(*r, path), &fault)), it->Data)
          << path << ": " << ArchiveFaultName(fault) << " " << r->LastError();
    }
    EXPECT_EQ(budget->Held(), archive.size()) << "only the archive's own bytes are held";
  }
}

TEST(ArchiveFormats, LhaFromBeforeZip) {
  const std::string lzh = Lha({{"FILE_ID.DIZ", "old pack"}, {"ART\\PIECE.ANS", "\x1b[0mart"}});
  EXPECT_TRUE(IsArchive(lzh));
  auto r = OpenString(lzh, std::make_shared<ArchiveBudget>());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->FormatName(), "LHA");
  EXPECT_TRUE(r->Complete());
  EXPECT_THAT(Listing(*r), ElementsAre("FILE_ID.DIZ", "ART/", "ART/PIECE.ANS"));
  EXPECT_EQ(Text(r->ReadMember(EntryAt(*r, "ART/PIECE.ANS"))), "\x1b[0mart");
  EXPECT_EQ(Text(r->ReadMember(EntryAt(*r, "FILE_ID.DIZ"))), "old pack");

  std::string damaged = lzh;
  damaged[damaged.find("old pack")] = 'O';  // the member's CRC no longer matches
  r = OpenString(damaged, std::make_shared<ArchiveBudget>());
  ASSERT_TRUE(r);
  ArchiveFault fault = ArchiveFault::None;
  EXPECT_FALSE(r->ReadMember(EntryAt(*r, "FILE_ID.DIZ"), &fault));
  EXPECT_EQ(fault, ArchiveFault::Unreadable);
}

TEST(ArchiveFormats, TheSameBufferWhileHeldAndReadAgainAfter) {
  const std::string zip = Write(Kind::ZipDeflate, {{"A.ANS", "first"}, {"B.ANS", "second"}});
  auto budget = std::make_shared<ArchiveBudget>();
  auto r = OpenString(zip, budget);
  ASSERT_TRUE(r);
  const uint64_t archiveBytes = budget->Held();  // the copy OpenString made
  ArchiveBytes a = r->ReadMember(EntryAt(*r, "A.ANS"));
  ArchiveBytes again = r->ReadMember(EntryAt(*r, "A.ANS"));
  EXPECT_EQ(a.get(), again.get());
  EXPECT_EQ(budget->Held(), archiveBytes + 5);
  a.reset();
  again.reset();
  EXPECT_EQ(budget->Held(), archiveBytes);
  EXPECT_EQ(Text(r->ReadMember(EntryAt(*r, "A.ANS"))), "first");
  r->Rest();
  EXPECT_EQ(Text(r->ReadMember(EntryAt(*r, "B.ANS"))), "second");
}

TEST(ArchiveFormats, EntriesThatAreNoFile) {
  const std::string zip = Write(Kind::ZipDeflate, {{"D/", "", true}, {"D/X", "x"}});
  auto r = OpenString(zip, std::make_shared<ArchiveBudget>());
  ASSERT_TRUE(r);
  ArchiveFault fault = ArchiveFault::None;
  for (uint32_t entry : {ArchiveReader::kRoot, 1u, 99u}) {
    EXPECT_FALSE(r->ReadMember(entry, &fault));
    EXPECT_EQ(fault, ArchiveFault::NotAFile) << entry;
  }
  EXPECT_TRUE(r->Children(99).empty());
}

// --- Names --------------------------------------------------------------------------------------

TEST(ArchiveNames, HostilePathsStayInsideAndDuplicatesAreKept) {
  std::string zip = Write(Kind::ZipStored, {
                                               {"../../EVIL.ANS", "1"},
                                               {"/ABS.ANS", "2"},
                                               {"DIR\\BACK.ANS", "3"},
                                               {"NUL#HIDE.ANS", "4"},
                                               {"DUP.ANS", "5"},
                                               {"DUP.ANS", "6"},
                                               {"./D/./X.ANS", "7"},
                                               {"D/", "", true},
                                               {"D", "8"},
                                               {"..", "9"},
                                           });
  // A NUL inside a stored name: the name ends there.
  PatchMember(zip, "NUL#HIDE.ANS", [](std::string& z, size_t at, bool central) {
    z[at + (central ? kCentralName : kLocalName) + 3] = '\0';
  });
  // The writer turns '\' into '/'; a DOS tool would not have.
  PatchMember(zip, "DIR/BACK.ANS", [](std::string& z, size_t at, bool central) {
    z[at + (central ? kCentralName : kLocalName) + 3] = '\\';
  });
  auto r = OpenString(zip, std::make_shared<ArchiveBudget>());
  ASSERT_TRUE(r);
  EXPECT_THAT(Listing(*r), ElementsAre("EVIL.ANS", "ABS.ANS", "DIR/", "DIR/BACK.ANS", "NUL",
                                       "DUP.ANS", "DUP.ANS", "D/", "D/X.ANS", "D"));
  EXPECT_EQ(r->LeftOut(), 1u) << "\"..\" alone names nothing";
  // Both duplicates are there, each with its own bytes.
  std::vector<std::string> dups;
  for (uint32_t e : r->Children(ArchiveReader::kRoot)) {
    if (r->Entries()[e].Name == "DUP.ANS") dups.push_back(Text(r->ReadMember(e)));
  }
  EXPECT_THAT(dups, ElementsAre("5", "6"));
  EXPECT_EQ(Text(r->ReadMember(EntryAt(*r, "DIR/BACK.ANS"))), "3");
}

TEST(ArchiveNames, RawBytesAsStored) {
  // CP437 bytes in a name without the UTF-8 flag, UTF-8 with the flag, and a flagged name
  // that is not UTF-8 at all.
  std::string zip =
      Write(Kind::ZipStored,
            {{"CP\x8e\x99.ANS", "1"}, {"\xc3\x84RT.ANS", "2"}, {"BAD\xff\xfe.ANS", "3"}});
  PatchMember(zip, "", [](std::string& z, size_t at, bool central) {
    const size_t flags = at + (central ? 8 : 6);
    Put16(z, flags, Get16(z, flags) & ~0x0800);
  });
  PatchMember(zip, "\xc3\x84RT.ANS", [](std::string& z, size_t at, bool central) {
    const size_t flags = at + (central ? 8 : 6);
    Put16(z, flags, Get16(z, flags) | 0x0800);
  });
  PatchMember(zip, "BAD\xff\xfe.ANS", [](std::string& z, size_t at, bool central) {
    const size_t flags = at + (central ? 8 : 6);
    Put16(z, flags, Get16(z, flags) | 0x0800);
  });
  auto r = OpenString(zip, std::make_shared<ArchiveBudget>());
  ASSERT_TRUE(r);
  EXPECT_THAT(Listing(*r), ElementsAre("CP\x8e\x99.ANS", "\xc3\x84RT.ANS", "_2"));
  EXPECT_EQ(Text(r->ReadMember(3)), "3") << "the member with the lost name still reads";

  // 7z keeps names as UTF-16: they come out as UTF-8.
  auto seven = OpenString(Write(Kind::SevenZip, {{"\xc3\x84RT.ANS", "x"}}),
                          std::make_shared<ArchiveBudget>());
  ASSERT_TRUE(seven);
  EXPECT_THAT(Listing(*seven), ElementsAre("\xc3\x84RT.ANS"));
}

// --- Identification -------------------------------------------------------------------------

TEST(ArchiveIdentification, ContentDecides) {
  const std::string zip = Write(Kind::ZipDeflate, {{"A.ANS", "a"}});
  const std::string ansi =
      "\x1b[0;1;33mHello\x1b[0m\r\n\x1a" + std::string("SAUCE00") + std::string(121, ' ');
  struct Case {
    const char* what;
    std::string bytes;
    bool archive;
  };
  const Case cases[] = {
      {"zip", zip, true},
      {"zip cut short", zip.substr(0, zip.size() - 30), true},
      {"empty zip", Write(Kind::ZipDeflate, {}), false},
      {"empty 7z", Write(Kind::SevenZip, {}), false},
      {"empty tar: all zeros", std::string(10240, '\0'), false},
      {"empty tar.gz", Write(Kind::TarGz, {}), false},
      {"ANSI with SAUCE", ansi, false},
      {"text starting PK", "PK is a nice piece\r\n", false},
      {"text starting with a ZIP signature", "PK\3\4 and then some text of no use", false},
      {"7z signature alone", "7z\xbc\xaf\x27\x1c", false},
      {"RAR signature alone", "Rar!\x1a\x07\x00", false},
      {"gzip of a picture", Write(Kind::TarGz, {}).substr(0, 10) + ansi, false},
      {"binary screen", Noise(4000, 3), false},
      {"empty file", "", false},
      {"a ZIP signature and zeros", "PK\3\4" + std::string(200, '\0'), false},
      {"a ZIP signature and many zeros", "PK\3\4" + std::string(100000, '\0'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsArchive(c.bytes), c.archive) << c.what;
  for (Kind kind : kAllKinds) {
    if (Writable(kind)) {
      EXPECT_TRUE(IsArchive(Write(kind, {{"A", "a"}}))) << KindName(kind);
    }
  }
  // A ZIP after something else, as a self-extractor has it: found by its end record.
  EXPECT_TRUE(IsArchive(std::string(5000, '\x1b') + zip));
}

// A member is told from its first bytes alone: whether they read as an archive's first
// header, or (cut from a longer member) start as a 7z or a compressed stream does.
TEST(ArchiveIdentification, TheHeadOfAMember) {
  const std::string picture = Noise(20000, 5);
  struct Case {
    const char* what;
    std::string bytes;
    bool archive;
  };
  const Case cases[] = {
      {"zip", Write(Kind::ZipDeflate, {{"A.ANS", picture}, {"B.ANS", picture}}), true},
      {"stored zip", Write(Kind::ZipStored, {{"A.ANS", picture}}), true},
      {"tar.gz", Write(Kind::TarGz, {{"A.ANS", picture}, {"B.ANS", picture}}), true},
      {"tar", Write(Kind::Tar, {{"A.ANS", picture}}), true},
      {"7z", Write(Kind::SevenZip, {{"A.ANS", picture}}), true},
      {"a ZIP signature and zeros", "PK\3\4" + std::string(100000, '\0'), false},
      {"a ZIP signature and noise", "PK\3\4" + Noise(5000, 9), false},
      {"a picture", picture, false},
      {"a 7z signature with a bad start header", "7z\xbc\xaf\x27\x1c" + Noise(5000, 2), false},
  };
  for (const Case& c : cases) {
    const size_t head = std::min<size_t>(c.bytes.size(), 4096);
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()), head);
    EXPECT_EQ(IsArchiveHead(bytes, head == c.bytes.size()), c.archive) << c.what;
  }
}

TEST(ArchiveIdentification, HostFilesThatAreNoArchive) {
  TempDir t;
  ASSERT_FALSE(t.Base().empty());
  EXPECT_TRUE(IsArchiveFile(t.File("PACK.ANS", Write(Kind::ZipDeflate, {{"A", "a"}}))))
      << "the extension does not matter";
  EXPECT_FALSE(IsArchiveFile(t.File("PIECE.ZIP", "\x1b[0mnot a zip")));
  EXPECT_FALSE(IsArchiveFile(t.Base()));
  EXPECT_FALSE(IsArchiveFile(t.Base() / "missing.zip"));
  const fs::path fifo = t.Base() / "fifo.zip";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(IsArchiveFile(fifo)) << "and the open did not block";
  ArchiveFault fault = ArchiveFault::None;
  EXPECT_FALSE(ArchiveReader::OpenFile(fifo, nullptr, &fault));
  EXPECT_EQ(fault, ArchiveFault::HostFile);
}

// --- Damage and hostility -------------------------------------------------------------------

struct Outcome {
  bool Opens;
  ArchiveFault Read = ArchiveFault::None;  // reading the member named "VICTIM"
  bool Listed = true;                      // whether VICTIM is listed at all
};

TEST(ArchiveDamage, BadArchivesFailBounded) {
  const std::string piece = "\x1b[1;31mred\x1b[0m\r\n";
  const std::string zeros(4 << 20, '\0');  // 4 MiB: four times the member cap below
  const std::string base = Write(
      Kind::ZipDeflate, {{"FIRST.ANS", piece}, {"VICTIM", Noise(3000, 1)}, {"LAST.ANS", piece}});
  struct Case {
    const char* what;
    std::function<std::string()> make;
    Outcome expect;
  };
  const Case cases[] = {
      {"intact", [&] { return base; }, {true, ArchiveFault::None}},
      {"cut inside a member: read through its local headers",
       [&] {
         const size_t at = base.find("VICTIM");
         return base.substr(0, at + 1000);
       },
       {true, ArchiveFault::Unreadable}},
      {"central directory outside the file",
       [&] {
         std::string z = base;
         Put32(z, EndRecord(z) + 16, 0x7fffff00);
         return z;
       },
       {true, ArchiveFault::None}},
      {"central directory larger than the file",
       [&] {
         std::string z = base;
         Put32(z, EndRecord(z) + 12, 0xfffffff0);
         return z;
       },
       {true, ArchiveFault::None}},
      {"65535 members declared, three there",
       [&] {
         std::string z = base;
         Put16(z, EndRecord(z) + 8, 0xffff);
         Put16(z, EndRecord(z) + 10, 0xffff);
         return z;
       },
       {true, ArchiveFault::None}},
      {"claims 4 GiB",
       [&] {
         std::string z = base;
         PatchMember(z, "VICTIM",
                     [](std::string& s, size_t at, bool c) { Put32(s, at + (c ? 24 : 22), ~0u); });
         return z;
       },
       {true, ArchiveFault::TooLarge}},
      {"deflate bomb that lies about its size",
       [&] {
         std::string z = Write(Kind::ZipDeflate, {{"VICTIM", zeros}});
         PatchMember(z, "VICTIM",
                     [](std::string& s, size_t at, bool c) { Put32(s, at + (c ? 24 : 22), 1000); });
         return z;
       },
       {true, ArchiveFault::TooLarge}},
      {"deflate bomb that says its size",
       [&] {
         return Write(Kind::ZipDeflate, {{"VICTIM", zeros}});
       },
       {true, ArchiveFault::TooLarge}},
      {"deflate bomb with no directory, so no size",
       [&] {
         return WithoutDirectory(Write(Kind::ZipDeflate, {{"VICTIM", zeros}}));
       },
       {true, ArchiveFault::TooLarge}},
      {"imploded (PKZIP 1.x)",
       [&] {
         std::string z = base;
         PatchMember(z, "VICTIM",
                     [](std::string& s, size_t at, bool c) { Put16(s, at + (c ? 10 : 8), 6); });
         return z;
       },
       {true, ArchiveFault::Unreadable}},
      {"damaged deflate data",
       [&] {
         std::string z = base;
         const size_t data = z.find("VICTIM") + 6 + 20;
         for (size_t i = data; i < data + 64; ++i) z[i] = '\xff';
         return z;
       },
       {true, ArchiveFault::Unreadable}},
      {"encrypted",
       [&] {
         return Write(Kind::ZipDeflate, {{"VICTIM", piece}}, "secret");
       },
       {true, ArchiveFault::Encrypted}},
      {"only an end record pointing at nothing",
       [&] { return base.substr(EndRecord(base)); },
       {false}},
      {"garbage after a ZIP signature", [&] { return "PK\3\4" + Noise(5000, 9); }, {false}},
      // libarchive's gzip reader gives a block of output whole or not at all, so the block
      // the cut falls in is lost with what it held: the listing stops before it.
      {"tar.gz cut short",
       [&] {
         const std::string t =
             Write(Kind::TarGz, {{"FIRST.ANS", Noise(200000, 4)}, {"VICTIM", Noise(30000, 2)}});
         return t.substr(0, t.size() - 5000);
       },
       {true, ArchiveFault::None, false}},
      {"7z cut short",
       [&] {
         const std::string s = Write(Kind::SevenZip, {{"VICTIM", Noise(30000, 2)}});
         return s.substr(0, s.size() / 2);
       },
       {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto budget = std::make_shared<ArchiveBudget>(SmallLimits());
    const std::string bytes = c.make();
    ArchiveFault fault = ArchiveFault::None;
    auto r = OpenString(bytes, budget, &fault);
    EXPECT_EQ(bool(r), c.expect.Opens) << ArchiveFaultName(fault);
    if (r) {
      const uint32_t victim = EntryAt(*r, "VICTIM");
      EXPECT_EQ(victim != UINT32_MAX, c.expect.Listed);
      if (victim != UINT32_MAX) {
        const ArchiveBytes got = r->ReadMember(victim, &fault);
        EXPECT_EQ(fault, c.expect.Read) << ArchiveFaultName(fault) << ": " << r->LastError();
        EXPECT_EQ(bool(got), c.expect.Read == ArchiveFault::None);
      } else {
        EXPECT_FALSE(r->Complete());
      }
      // Whatever the damage, the rest of the listing still reads or fails cleanly.
      for (uint32_t e = 1; e < r->Entries().size(); ++e) r->ReadMember(e);
    }
    // At most one member's buffer, and while one of unknown size grows, the one before it.
    EXPECT_LE(budget->PeakHeld(), bytes.size() + SmallLimits().MemberBytes * 3 / 2);
    EXPECT_EQ(budget->Held(), r ? bytes.size() : 0);
  }
}

TEST(ArchiveDamage, TheMemberCapHoldsWhileDecompressing) {
  // Sizes just under, at and over the cap, each as written (size known) and with the
  // directory cut off (size found only at the end, the buffer growing as it goes).
  const uint64_t cap = SmallLimits().MemberBytes;
  for (const uint64_t size : {cap - 1, cap, cap + 1}) {
    const std::string zip = Write(Kind::ZipDeflate, {{"M", std::string(size, 'z')}});
    for (const bool cut : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (cut ? " cut" : ""));
      auto budget = std::make_shared<ArchiveBudget>(SmallLimits());
      auto r = OpenString(cut ? WithoutDirectory(zip) : zip, budget);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->Entries()[1].SizeKnown, !cut);
      ArchiveFault fault = ArchiveFault::None;
      const ArchiveBytes bytes = r->ReadMember(1, &fault);
      EXPECT_EQ(fault, size <= cap ? ArchiveFault::None : ArchiveFault::TooLarge);
      if (bytes) {
        EXPECT_EQ(bytes->Size(), size);
      }
      // Growing, the last copy holds the buffer of half the cap and the one of the cap.
      EXPECT_LE(budget->PeakHeld(), zip.size() + cap + (cut ? cap / 2 : 0));
    }
  }
}

TEST(ArchiveDamage, NestedArchives) {
  const std::string inner = Write(Kind::ZipDeflate, {{"IN/PIECE.ANS", "inside"}});
  const std::string outer =
      Write(Kind::ZipStored, {{"INNER.ZIP", inner},
                              {"BROKEN.ZIP", inner.substr(0, 40)},
                              {"NOTAZIP.ZIP", "just text"},
                              {"DEEPER.TGZ", Write(Kind::TarGz, {{"X", inner}})}});
  auto budget = std::make_shared<ArchiveBudget>();
  auto r = OpenString(outer, budget);
  ASSERT_TRUE(r);
  ArchiveBytes innerBytes = r->ReadMember(EntryAt(*r, "INNER.ZIP"));
  ASSERT_TRUE(innerBytes);
  EXPECT_TRUE(IsArchiveBytes(innerBytes->Bytes()));
  auto in = ArchiveReader::OpenBytes(innerBytes, budget);
  ASSERT_TRUE(in);
  innerBytes.reset();  // the inner reader keeps what it needs
  EXPECT_EQ(Text(in->ReadMember(EntryAt(*in, "IN/PIECE.ANS"))), "inside");

  ArchiveFault fault = ArchiveFault::None;
  const ArchiveBytes broken = r->ReadMember(EntryAt(*r, "BROKEN.ZIP"));
  EXPECT_FALSE(IsArchiveBytes(broken->Bytes()));
  EXPECT_FALSE(ArchiveReader::OpenBytes(broken, budget, &fault));
  EXPECT_NE(fault, ArchiveFault::None);
  EXPECT_FALSE(ArchiveReader::OpenBytes(r->ReadMember(EntryAt(*r, "NOTAZIP.ZIP")), budget, &fault));
  EXPECT_EQ(fault, ArchiveFault::NotAnArchive);

  // Three levels: zip, tar.gz, zip.
  auto tgz = ArchiveReader::OpenBytes(r->ReadMember(EntryAt(*r, "DEEPER.TGZ")), budget);
  ASSERT_TRUE(tgz);
  auto third = ArchiveReader::OpenBytes(tgz->ReadMember(EntryAt(*tgz, "X")), budget);
  ASSERT_TRUE(third);
  EXPECT_EQ(Text(third->ReadMember(EntryAt(*third, "IN/PIECE.ANS"))), "inside");
}

TEST(ArchiveDamage, TheHostFileChangesWhileOpen) {
  TempDir t;
  ASSERT_FALSE(t.Base().empty());
  const std::string zip = Write(Kind::ZipDeflate, {{"A.ANS", "aaaa"}, {"B.ANS", "bbbb"}});
  // A read that goes on from an open cursor keeps the file it opened: a file replaced or
  // removed under it still reads as listed. Once rested, the path must still be that file.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    bool cursorStillReads;
  };
  const Case cases[] = {
      {"rewritten in place",
       [&](const fs::path& p) {
         std::ofstream(p, std::ios::binary) << Write(Kind::ZipDeflate, {{"A.ANS", "AAAA"}});
       },
       false},
      {"cut short", [&](const fs::path& p) { fs::resize_file(p, zip.size() / 2); }, false},
      {"replaced", [&](const fs::path& p) { fs::rename(t.File("other.zip", zip), p); }, true},
      {"removed", [&](const fs::path& p) { fs::remove(p); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = t.File("PACK.ZIP", zip);
    auto r = ArchiveReader::OpenFile(path, nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(Text(r->ReadMember(EntryAt(*r, "A.ANS"))), "aaaa");  // leaves a cursor open
    c.change(path);
    ArchiveFault fault = ArchiveFault::None;
    const ArchiveBytes b = r->ReadMember(EntryAt(*r, "B.ANS"), &fault);
    if (c.cursorStillReads) {
      EXPECT_EQ(Text(b), "bbbb");
    } else {
      EXPECT_FALSE(b);
      EXPECT_EQ(fault, ArchiveFault::Changed);
    }
    r->Rest();
    EXPECT_FALSE(r->ReadMember(EntryAt(*r, "A.ANS"), &fault));
    EXPECT_THAT(fault, ::testing::AnyOf(ArchiveFault::Changed, ArchiveFault::HostFile));
    EXPECT_THAT(Listing(*r), ElementsAre("A.ANS", "B.ANS")) << "the listing is what was opened";
  }
}

// --- Limits -----------------------------------------------------------------------------------

TEST(ArchiveLimitsTest, TenThousandMembers) {
  std::vector<Member> members;
  for (int i = 0; i < 10000; ++i) {
    char path[32];
    std::snprintf(path, sizeof path, "D%d/P%d.ANS", i % 10, i);
    members.push_back({path, std::to_string(i)});
  }
  const std::string zip = Write(Kind::ZipDeflate, members);
  auto r = OpenString(zip, std::make_shared<ArchiveBudget>());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Complete());
  EXPECT_EQ(r->Entries().size(), 1u + 10 + 10000);
  EXPECT_EQ(r->Children(ArchiveReader::kRoot).size(), 10u);
  EXPECT_EQ(Text(r->ReadMember(EntryAt(*r, "D9/P9999.ANS"))), "9999");
  EXPECT_EQ(Text(r->ReadMember(EntryAt(*r, "D0/P0.ANS"))), "0");

  // Over the entry limit: listed up to it.
  auto small = OpenString(zip, std::make_shared<ArchiveBudget>(ArchiveLimits{.Entries = 500}));
  ASSERT_TRUE(small);
  EXPECT_FALSE(small->Complete());
  EXPECT_LE(small->Entries().size(), 500u);
  EXPECT_GT(small->Entries().size(), 450u);
}

TEST(ArchiveLimitsTest, ADirectoryLongerThanAListingIsNotRead) {
  // One member, and 2,000 directory records that point at it and past it: libarchive would
  // read every one before the first entry, whatever the end record declares, and then
  // stumble on the local headers that are not there.
  const std::string zip = Write(Kind::ZipStored, {{"A.ANS", "a"}});
  const size_t directory = zip.find("PK\1\2"), end = EndRecord(zip);
  const std::string record = zip.substr(directory, end - directory);
  std::string many = zip.substr(0, directory);
  for (uint32_t i = 0; i < 2000; ++i) {
    many += record;
    Put32(many, many.size() - record.size() + 42, i);
  }
  std::string endRecord = zip.substr(end);
  Put16(endRecord, 8, 2000);
  Put16(endRecord, 10, 2000);
  Put32(endRecord, 12, static_cast<uint32_t>(record.size() * 2000));
  many += endRecord;
  ASSERT_GT(record.size() * 2000, 500u * 128);
  auto r = OpenString(many, std::make_shared<ArchiveBudget>(ArchiveLimits{.Entries = 500}));
  ASSERT_TRUE(r) << "read by its local headers instead";
  EXPECT_TRUE(r->Complete());
  EXPECT_THAT(Listing(*r), ElementsAre("A.ANS"));
  EXPECT_EQ(Text(r->ReadMember(1)), "a");
  EXPECT_TRUE(IsArchive(many));
}

TEST(ArchiveLimitsTest, WorkToReachAMemberIsBounded) {
  // In a tar.gz and a 7z, reaching the last member decompresses everything before it.
  const std::string filler(6 << 20, 'f');
  for (Kind kind : {Kind::TarGz, Kind::SevenZip}) {
    SCOPED_TRACE(KindName(kind));
    const std::string archive = Write(
        kind, {{"A", filler.substr(0, 700000)}, {"B", filler}, {"C", filler}, {"LAST", "end"}});
    auto r = OpenString(archive, std::make_shared<ArchiveBudget>(SmallLimits()));
    ASSERT_TRUE(r);
    ArchiveFault fault = ArchiveFault::None;
    EXPECT_EQ(Text(r->ReadMember(EntryAt(*r, "A"))), filler.substr(0, 700000));
    const uint32_t last = EntryAt(*r, "LAST");
    if (last == UINT32_MAX) {
      EXPECT_FALSE(r->Complete()) << "the listing stopped at the limit instead";
      continue;
    }
    EXPECT_FALSE(r->ReadMember(last, &fault));
    EXPECT_EQ(fault, ArchiveFault::TooMuchWork);
  }
}

TEST(ArchiveLimitsTest, TheBudgetIsSharedAndGivenBack) {
  const std::string part((1 << 20) - 16, 'p');  // two do not fit in the 2 MiB
  const std::string zip = Write(Kind::ZipDeflate, {{"A", part}, {"B", part}, {"C", part}});
  auto budget = std::make_shared<ArchiveBudget>(SmallLimits());
  auto one = OpenString(zip, budget);
  ASSERT_TRUE(one);
  auto two = OpenString(zip, budget);
  ASSERT_TRUE(two);
  ArchiveFault fault = ArchiveFault::None;
  ArchiveBytes a = one->ReadMember(EntryAt(*one, "A"), &fault);
  ASSERT_TRUE(a) << ArchiveFaultName(fault);
  EXPECT_FALSE(two->ReadMember(EntryAt(*two, "B"), &fault));
  EXPECT_EQ(fault, ArchiveFault::OverBudget);
  a.reset();
  EXPECT_TRUE(two->ReadMember(EntryAt(*two, "B"), &fault)) << ArchiveFaultName(fault);
}

}  // namespace
}  // namespace pc
