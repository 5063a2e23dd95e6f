// Archives as drive C: shows them: directories of read-only members with aliases, read from
// memory; nested packs; damaged, hostile and changing archives.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "disk/host_arguments.h"
#include "disk/host_disk.h"
#include "disk/host_file.h"
#include "emulated_machine.h"
#include "headless/headless_frontend.h"
#include "tests/pc/archive_fixtures.h"
#include "tests/pc/xz_dictionary.h"

namespace pc {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace pc::test;

// What a search hands out, as FindNext does: entries completed, those that turn out not to
// qualify passed over.
struct Found {
  std::string Name;
  // DOS attribute bits: 0x01 is read-only and 0x10 is directory, so 0x11 is how these tests expect
  // an archive, or a directory inside one, to be listed.
  int Attr;
  uint64_t Size;
  bool operator==(const Found&) const = default;
};
// Lets a failed match print readable entries, for example PACK.ZIP/11/0. The stream goes back to
// decimal after the attribute, or the size, and whatever is printed later, would come out in hex.
std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << f.Name << "/" << std::hex << f.Attr << std::dec << "/" << f.Size;
}

// Runs Find and then Complete on what it returned. The optional status receives Find's own code,
// which tells a search that failed (3 for a lost directory) from one that merely matched nothing;
// both return an empty vector.
std::vector<Found> Search(const HostDisk& disk, std::string_view pattern, uint8_t mask,
                          uint16_t* status = nullptr) {
  std::vector<DosFindEntry> entries;
  const uint16_t rc = disk.Find(pattern, mask, entries);
  if (status != nullptr) *status = rc;
  std::vector<Found> out;
  for (DosFindEntry& e : entries) {
    // Complete has to run before the fields are copied, because it takes the entry by non-const
    // reference and may still change it; a false result drops the entry.
    if (disk.Complete(e)) out.push_back(Found{e.Name, e.Attr, e.Size});
  }
  return out;
}

// Keeps the order of the search, so comparing the result with ElementsAre checks the listing's
// order as well as its names.
std::vector<std::string> NamesOf(const std::vector<Found>& found) {
  std::vector<std::string> out;
  for (const Found& f : found) out.push_back(f.Name);
  return out;
}

// The whole of a file opened through drive C:, or "<rc>" when the open fails.
std::string Contents(const HostDisk& disk, std::string_view path) {
  // The codes seen in these tests are DOS's: "<2>" file not found, "<3>" path not found, "<5>"
  // access denied. Test data must not itself look like one of these strings, or a failed open
  // would pass for a successful read.
  std::unique_ptr<HostFile> file;
  if (const uint16_t rc = disk.Open(path, file); rc != 0) {
    std::string failed = "<";
    failed += std::to_string(rc);
    return failed + ">";
  }
  std::string out;
  uint8_t block[4096];
  // Just the bytes actually got are appended, so a block may come back short; the first read of 0
  // ends the loop.
  for (size_t got; (got = file->Read(block, sizeof block)) != 0;) {
    out.append(reinterpret_cast<const char*>(block), got);
  }
  return out;
}

// Every path below a directory with its size: what must stay as it is.
std::map<std::string, uintmax_t> TreeOf(const fs::path& dir) {
  // Directories count as size 0. Comparing two of these maps shows files and directories that were
  // added, removed or resized, but not bytes changed in place at the same size.
  std::map<std::string, uintmax_t> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    out[e.path().string()] = e.is_regular_file() ? e.file_size() : 0;
  }
  return out;
}

// Gives each test its own temporary directory with drive C:'s root one level below it. The extra
// level matters: a file written beside the root, outside the drive, still shows up in
// TreeOf(t_.Base()).
class ArchiveDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty base, root_ would become the relative path "root" and the tests would write
    // into the working directory, so set-up stops here.
    ASSERT_FALSE(t_.Base().empty());
    root_ = t_.Base() / "root";
    fs::create_directories(root_);
    // An ordinary host file next to the archives, five bytes long and without attributes:
    // Found{"README.TXT", 0, 5} in root listings.
    t_.File("root/README.TXT", "plain");
  }
  // The name is relative to the drive's root. Tests also call this again with a name already in
  // use, to replace an archive under an open disk.
  fs::path Put(const std::string& name, const std::string& bytes) const {
    return t_.File("root/" + name, bytes);
  }
  TempDir t_;
  fs::path root_;
};

// --- Archives are directories -------------------------------------------------------------

TEST_F(ArchiveDiskTest, AnArchiveIsADirectoryOfReadOnlyFiles) {
  // The entry with a trailing slash and true is a directory. "Long Piece Name.ans" does not fit
  // 8.3, so it is listed under an alias made of its first six letters without the spaces:
  // LONGPI~1.ANS.
  const std::vector<Member> members = {
      {"FILE_ID.DIZ", "pack"},
      {"GROUP/", "", true},
      {"GROUP/PIECE.ANS", "piece"},
      {"Long Piece Name.ans", "long"},
  };
  struct Case {
    const char* name;  // the extension is nobody's business: content decides
    // A function, not the bytes, so that an archive is built when its own case runs and a failure
    // in building it is reported under that case's trace.
    std::function<std::string()> make;
  };
  const Case cases[] = {
      {"PACK.ZIP", [&] { return Write(Kind::ZipDeflate, members); }},
      {"STORED.ZIP", [&] { return Write(Kind::ZipStored, members); }},
      {"PACK.7Z", [&] { return Write(Kind::SevenZip, members); }},
      {"PACK.TGZ", [&] { return Write(Kind::TarGz, members); }},
      {"PACK.TAR", [&] { return Write(Kind::Tar, members); }},
      {"OLD.LZH",
       [&] {
         // These members use backslashes and there is no entry for GROUP itself, yet the same
         // listing is expected: the directory has to come from the member's path.
         return Lha({{"FILE_ID.DIZ", "pack"},
                     {"GROUP\\PIECE.ANS", "piece"},
                     {"Long Piece Name.ans", "long"}});
       }},
      {"PIECE.ANS", [&] { return Write(Kind::ZipDeflate, members); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pack = Put(c.name, c.make());
    // A new disk for each case starts in the root directory, with nothing held in its budget and
    // no earlier archive known to it.
    HostDisk disk(root_);
    const std::string dos = c.name;
    // Root listings are in name order, so the expected pair depends on the archive's name:
    // PACK.ZIP comes before README.TXT, while STORED.ZIP sorts after it and makes the swap below
    // necessary.
    std::vector<Found> top = {{dos, 0x11, 0}, {"README.TXT", 0, 5}};
    if (dos > "README.TXT") std::swap(top[0], top[1]);
    EXPECT_THAT(Search(disk, "*.*", kAttrDirectory), ElementsAreArray(top));
    // The mask 0x01 lacks the directory bit, so the archive (0x11) is left out, while README.TXT
    // is found although it is not read-only itself.
    EXPECT_THAT(Search(disk, "*.*", kAttrReadOnly), ElementsAre(Found{"README.TXT", 0, 5}))
        << "a search for files passes over it";
    EXPECT_EQ(Contents(disk, dos), "<5>") << "opened as a directory is";

    ASSERT_EQ(disk.ChangeDirectory(dos), 0);
    EXPECT_EQ(disk.CurrentDirectory(), "C:\\" + dos);
    EXPECT_THAT(
        Search(disk, "*.*", kAttrDirectory),
        ElementsAre(Found{".", 0x10, 0}, Found{"..", 0x10, 0}, Found{"FILE_ID.DIZ", 0x01, 4},
                    Found{"GROUP", 0x11, 0}, Found{"LONGPI~1.ANS", 0x01, 4}));
    // A mask of 0 still finds read-only members, but not directories; PIECE.ANS is missing because
    // it lies one level down in GROUP.
    EXPECT_THAT(NamesOf(Search(disk, "*.ANS", 0)), ElementsAre("LONGPI~1.ANS"));
    EXPECT_EQ(Contents(disk, "longpi~1.ans"), "long");
    ASSERT_EQ(disk.ChangeDirectory("GROUP"), 0);
    EXPECT_EQ(disk.CurrentDirectory(), "C:\\" + dos + "\\GROUP");
    EXPECT_THAT(
        Search(disk, "*.*", kAttrDirectory),
        ElementsAre(Found{".", 0x10, 0}, Found{"..", 0x10, 0}, Found{"PIECE.ANS", 0x01, 5}));
    EXPECT_EQ(Contents(disk, "PIECE.ANS"), "piece");
    // Relative to the current directory, which is GROUP by now: ".." leads to the archive's top
    // level, not to the host directory holding the archive.
    EXPECT_EQ(Contents(disk, "..\\FILE_ID.DIZ"), "pack");
    EXPECT_EQ(Contents(disk, "\\" + dos + "\\GROUP"), "<5>");
    fs::path host;
    // A member resolves to a host path that runs on through the archive as if it were a real
    // directory. The expected side is made canonical because the temporary directory may be
    // reached through a symbolic link.
    EXPECT_EQ(disk.ResolveFile("C:\\" + dos + "\\GROUP\\PIECE.ANS", host), 0);
    EXPECT_EQ(host, fs::canonical(pack) / "GROUP" / "PIECE.ANS");
    EXPECT_EQ(disk.ResolveFile("NOPE.ANS", host), kDosFileNotFound);
    EXPECT_EQ(disk.ChangeDirectory("NOPE"), kDosPathNotFound);
    // Two levels up, out of GROUP and then out of the archive, which leaves the current directory
    // at the drive's root.
    ASSERT_EQ(disk.ChangeDirectory("..\\.."), 0);
    EXPECT_EQ(disk.CurrentDirectory(), "C:\\");
    EXPECT_EQ(disk.Archives().Budget()->Held(), 0u) << "every member let go once closed";
    // Without this the next case's root would list two archives, and the expected pair of entries
    // would no longer match.
    fs::remove(pack);
  }
}

// Puts the same names in a host directory and in a ZIP and expects equal aliases from both. The
// unpacked half needs a case-sensitive host file system, since readme.txt, README.TXT and
// Readme.txt must exist side by side.
TEST_F(ArchiveDiskTest, MembersGetTheAliasesTheirNamesGetUnpacked) {
  // Chosen to collide: longfi~1.ans already has the form of the alias LongFileName.ans would want,
  // and PICTURE~1.ANS looks like an alias without being one. Others have several dots, a leading
  // or trailing dot, spaces, a plus sign or non-ASCII bytes.
  const std::vector<std::string> names = {"readme.txt",
                                          "LongFileName.ans",
                                          "LongFileNameToo.ans",
                                          "longfi~1.ans",
                                          "archive.tar.gz",
                                          ".bashrc",
                                          ".config.old",
                                          "my file.text",
                                          "name.",
                                          "a+b",
                                          "README.TXT",
                                          "Readme.txt",
                                          "\xc3\xa9t\xc3\xa9.ans",
                                          "PICTURE~1.ANS",
                                          "Picture One.ans",
                                          "Picture Two.ans"};
  std::vector<Member> members;
  t_.Dir("root/UNPACKED");
  for (size_t i = 0; i < names.size(); ++i) {
    // Each file's text holds its index, so two aliases that changed places would show up as
    // different contents even where the sizes are equal.
    const std::string data = "piece " + std::to_string(i);
    members.push_back({names[i], data});
    t_.File("root/UNPACKED/" + names[i], data);
  }
  members.push_back({"Some Directory/", "", true});
  t_.Dir("root/UNPACKED/Some Directory");
  Put("PACK.ZIP", Write(Kind::ZipDeflate, members));
  HostDisk disk(root_);
  // 0x16 is directory (0x10) plus system (0x04) plus hidden (0x02), so an entry carrying one of
  // those bits is not left out of either list.
  const std::vector<Found> unpacked = Search(disk, "UNPACKED\\*.*", 0x16);
  const std::vector<Found> packed = Search(disk, "PACK.ZIP\\*.*", 0x16);
  // Has to stop the test on a mismatch: the loop below uses one index for both lists and relies on
  // equal length and order.
  ASSERT_EQ(NamesOf(packed), NamesOf(unpacked));
  EXPECT_THAT(NamesOf(packed), ::testing::Contains("LONGFI~2.ANS"));
  for (size_t i = 0; i < packed.size(); ++i) {
    const std::string& name = packed[i].Name;
    // These two are 0x10 inside a pack as well, without the read-only bit, so the rule checked
    // below does not hold for them.
    if (name == "." || name == "..") continue;
    // The same attributes, but that everything in the pack is read-only.
    EXPECT_EQ(packed[i].Attr, unpacked[i].Attr | kAttrReadOnly) << name;
    if (packed[i].Attr & kAttrDirectory) continue;
    EXPECT_EQ(packed[i].Size, unpacked[i].Size) << name;
    EXPECT_EQ(Contents(disk, "PACK.ZIP\\" + name), Contents(disk, "UNPACKED\\" + name)) << name;
  }
}

// Member names that climb, are absolute, carry a drive letter or contain a NUL must all end up as
// entries below the pack, and reading them must leave the host's tree as it was.
TEST_F(ArchiveDiskTest, HostileNamesStayInsideAndDuplicatesGetAliases) {
  std::string zip = Write(Kind::ZipStored, {
                                               {"A.ANS", "first"},
                                               {"a.ans", "second"},
                                               {"A.ANS", "third"},
                                               {"../../ESCAPE.ANS", "up"},
                                               {"/etc/passwd", "root"},
                                               {"C:\\ART\\X.ANS", "drive"},
                                               {"NUL#HIDE.ANS", "nul"},
                                               {"..", "dots"},
                                           });
  // The '#' is the name's fourth byte, at offset 3. It becomes a NUL in both the local header and
  // the central directory, so the two records agree; the listing then shows what precedes it,
  // "NUL".
  PatchMember(zip, "NUL#HIDE.ANS", [](std::string& z, size_t at, bool central) {
    z[at + (central ? kCentralName : kLocalName) + 3] = '\0';
  });
  // Taken before the archive is written; the archive is removed again before the second look, so
  // the two maps must be equal.
  const auto before = TreeOf(t_.Base());
  const fs::path pack = Put("PACK.ZIP", zip);
  HostDisk disk(root_);
  ASSERT_EQ(disk.ChangeDirectory("PACK.ZIP"), 0);
  const std::vector<Found> found = Search(disk, "*.*", 0x16);
  // The member called ".." adds no entry of its own. The leading "../../" and "/" are gone from
  // the names, and "C:" becomes an ordinary directory with the alias C~1.
  EXPECT_THAT(NamesOf(found), ElementsAre(".", "..", "A~1.ANS", "A~2.ANS", "A~3.ANS", "C~1",
                                          "ESCAPE.ANS", "ETC", "NUL"));
  // Aliases in the order of the names' bytes, equal names in the archive's order.
  EXPECT_EQ(Contents(disk, "A~1.ANS"), "first");
  // 'A' (0x41) sorts before 'a' (0x61), so both members named A.ANS come ahead of a.ans. That is
  // why the archive's third member gets ~2 and its second gets ~3.
  EXPECT_EQ(Contents(disk, "A~2.ANS"), "third");
  EXPECT_EQ(Contents(disk, "A~3.ANS"), "second");
  EXPECT_EQ(Contents(disk, "ESCAPE.ANS"), "up");
  EXPECT_EQ(Contents(disk, "ETC\\PASSWD"), "root");
  EXPECT_EQ(Contents(disk, "C~1\\ART\\X.ANS"), "drive");
  EXPECT_EQ(Contents(disk, "NUL"), "nul");
  EXPECT_EQ(Contents(disk, "..\\..\\..\\README.TXT"), "plain") << "\"..\" stops at the root";
  for (const Found& f : found) {
    // ResolveFile is asked for files alone; ".", "..", C~1 and ETC are directories.
    if (f.Attr & kAttrDirectory) continue;
    fs::path host;
    ASSERT_EQ(disk.ResolveFile(f.Name, host), 0) << f.Name;
    EXPECT_EQ(host.parent_path(), fs::canonical(pack)) << f.Name;
  }
  fs::remove(pack);
  EXPECT_EQ(TreeOf(t_.Base()), before) << "nothing written";
}

TEST_F(ArchiveDiskTest, UnreadableMembersAreListedAndFailToOpenAsUnreadableFilesDo) {
  const std::string piece = "\x1b[1;31mred\x1b[0m\r\n";
  std::string zip = Write(Kind::ZipStored, {{"GOOD.ANS", piece},
                                            {"IMPLODED.ANS", piece},
                                            {"BOMB.ANS", piece},
                                            {"DAMAGED.ANS", Noise(3000, 1)}});
  // PKZIP 1.x's implode, which libarchive cannot read.
  PatchMember(zip, "IMPLODED.ANS",
              [](std::string& s, size_t at, bool c) { Put16(s, at + (c ? 10 : 8), 6); });
  // A member that says it is 4 GiB long.
  PatchMember(zip, "BOMB.ANS",
              [](std::string& s, size_t at, bool c) { Put32(s, at + (c ? 24 : 22), ~0u); });
  // In a ZIP the data follows the local header, its name and its extra field, whose lengths stand
  // at offsets 26 and 28. Byte 100 of the 3000 is flipped there; the central record has no data
  // behind it, so that call changes nothing.
  PatchMember(zip, "DAMAGED.ANS", [](std::string& s, size_t at, bool c) {
    // Its CRC no longer matches.
    if (!c) s[at + kLocalName + Get16(s, at + 26) + Get16(s, at + 28) + 100] ^= 0x55;
  });
  Put("PACK.ZIP", zip);
  // The last argument encrypts the member's data. Its name and size remain readable, so it can be
  // listed, but the disk is given no password and cannot open it.
  Put("SECRET.ZIP", Write(Kind::ZipDeflate, {{"LOCKED.ANS", piece}}, "secret"));
  HostDisk disk(root_);
  // Sizes are the declared ones: BOMB.ANS shows 0xffffffff although its stored piece is 16 bytes
  // long.
  EXPECT_THAT(Search(disk, "PACK.ZIP\\*.*", 0),
              ElementsAre(Found{"BOMB.ANS", 0x01, 0xffffffffu}, Found{"DAMAGED.ANS", 0x01, 3000},
                          Found{"GOOD.ANS", 0x01, piece.size()},
                          Found{"IMPLODED.ANS", 0x01, piece.size()}));
  EXPECT_THAT(Search(disk, "SECRET.ZIP\\*.*", 0),
              ElementsAre(Found{"LOCKED.ANS", 0x01, piece.size()}));
  for (const char* path : {"PACK.ZIP\\IMPLODED.ANS", "PACK.ZIP\\BOMB.ANS", "PACK.ZIP\\DAMAGED.ANS",
                           "SECRET.ZIP\\LOCKED.ANS"}) {
    EXPECT_EQ(Contents(disk, path), "<5>") << path;
  }
  EXPECT_EQ(Contents(disk, "PACK.ZIP\\GOOD.ANS"), piece);
  EXPECT_LE(disk.Archives().Budget()->PeakHeld(), ArchiveLimits{}.HeldBytes);
  // Three of the opens in PACK.ZIP and the one in SECRET.ZIP failed, and those must give back what
  // they held, just as a closed file does.
  EXPECT_EQ(disk.Archives().Budget()->Held(), 0u);
}

// --- Opening a member is opening a file -----------------------------------------------------

// The DOS view's file calls on a member and on the same bytes unpacked give the same
// results, errors included: the loader's text reads, the SAUCE probe's untyped reads.
TEST_F(ArchiveDiskTest, MembersReadAsHostFilesDo) {
  // A SAUCE record is the last 128 bytes of a file: the five-letter ID, the two-digit version
  // "00", then the title from offset 7.
  std::string sauce(128, ' ');
  sauce.replace(0, 7, "SAUCE00");
  sauce.replace(7, 5, "Title");
  // 9000 + 3 + 5 + 128 = 9136 bytes, with the 0x1a end mark at offset 9002. "after" has to be a
  // literal of its own: written straight behind \x1a, its "af" would be read as more hex digits of
  // the escape.
  const std::string piece = std::string(9000, 'x') + "\r\n\x1a" + "after" + sauce;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"PIECE.ANS", piece}, {"TINY.ANS", "ab"}, {"EMPTY.ANS", ""}, {"BIG.ANS", Noise(70000, 5)}};
  std::vector<Member> members;
  t_.Dir("root/UNPACKED");
  for (const auto& [name, data] : files) {
    members.push_back({name, data});
    t_.File("root/UNPACKED/" + name, data);
  }
  Put("PACK.ZIP", Write(Kind::ZipDeflate, members));
  host::HeadlessFrontend frontend;
  EmulatedMachine machine(frontend, MachineConfig{.Root = root_});
  Dos& dos = machine.GetDos();
  Runtime& runtime = machine.GetRuntime();
  // Every call's result and the error it leaves, as one line each.
  const auto trace = [&](const std::string& path) {
    std::vector<std::string> out;
    // The call's result is already in the text when this runs, so the error fetched here belongs
    // to that call. Every step goes through note, so an error cannot slide to a later line
    // unnoticed.
    const auto note = [&](const std::string& what) {
      out.push_back(what + " ! " + std::to_string(runtime.TakeIoError()));
    };
    TextFile text;
    dos.Reset(text, path);
    note("reset text");
    std::string read;
    // The text read ends at 0x1a, so for PIECE.ANS it gathers 9002 bytes and never reaches
    // "after". The cap keeps a missing end mark from hanging the test and lies well above the
    // 70000 bytes of BIG.ANS.
    for (int i = 0; i < 200000; ++i) {
      const uint8_t b = dos.Read(text);
      if (b == 0x1a) break;
      read += static_cast<char>(b);
    }
    note("text " + read);
    dos.Close(text);
    note("close");
    UntypedFile file;
    dos.Reset(file, path);
    note("reset");
    const int64_t size = dos.FileSize(file);
    note("size " + std::to_string(size));
    // For PIECE.ANS these are 9008, 0, 9136, 9146 and -1: the SAUCE record, the start, the end,
    // past the end and before the start. For TINY.ANS and EMPTY.ANS the first is negative too,
    // -126 and -128.
    for (const int64_t at : {size - 128, int64_t{0}, size, size + 10, int64_t{-1}}) {
      dos.Seek(file, at);
      note("seek " + std::to_string(at));
      uint8_t block[128] = {};
      const size_t got = dos.BlockRead(file, block, sizeof block);
      note("read " + std::to_string(got) + " " +
           std::string(reinterpret_cast<const char*>(block), got));
    }
    dos.Close(file);
    note("close");
    return out;
  };
  for (const auto& [name, data] : files) {
    EXPECT_EQ(trace("PACK.ZIP\\" + name), trace("UNPACKED\\" + name)) << name;
  }
  // The trace does not stop at a failed Reset, so this also compares what reads, seeks and closes
  // give on a file that never opened.
  EXPECT_EQ(trace("PACK.ZIP\\NOPE.ANS"), trace("UNPACKED\\NOPE.ANS"));
}

// --- Packs inside packs -----------------------------------------------------------------------

TEST_F(ArchiveDiskTest, PacksInsidePacksOpenTheSameWay) {
  // Its member has the same name as one in the outer pack, but other text, so the reads below show
  // which layer a path really reached.
  const std::string inner = Write(Kind::ZipDeflate, {{"IN/PIECE.ANS", "inside"}});
  // CUT.ZIP keeps 20 bytes, less than the 30 of a ZIP's fixed local header, so no first member can
  // be read from it.
  Put("OUTER.ZIP", Write(Kind::ZipStored, {{"INNER.ZIP", inner},
                                           {"DEEPER.TGZ", Write(Kind::TarGz, {{"X.ZIP", inner}})},
                                           // Starts as a ZIP does, and is none: a file.
                                           {"BAD.ZIP", "PK\3\4" + Noise(5000, 9)},
                                           {"CUT.ZIP", inner.substr(0, 20)},
                                           {"PIECE.ANS", "outside"}}));
  HostDisk disk(root_);
  // A member recognised as a pack is a directory, 0x11 with size 0; one that is not stays a
  // read-only file with its full size, such as 4 + 5000 = 5004 for BAD.ZIP.
  EXPECT_THAT(Search(disk, "OUTER.ZIP\\*.*", kAttrDirectory),
              ElementsAre(Found{".", 0x10, 0}, Found{"..", 0x10, 0}, Found{"BAD.ZIP", 0x01, 5004},
                          Found{"CUT.ZIP", 0x01, 20}, Found{"DEEPER.TGZ", 0x11, 0},
                          Found{"INNER.ZIP", 0x11, 0}, Found{"PIECE.ANS", 0x01, 7}));
  EXPECT_EQ(Contents(disk, "OUTER.ZIP\\BAD.ZIP").size(), 5004u);
  ASSERT_EQ(disk.ChangeDirectory("OUTER.ZIP\\INNER.ZIP\\IN"), 0);
  EXPECT_EQ(disk.CurrentDirectory(), "C:\\OUTER.ZIP\\INNER.ZIP\\IN");
  EXPECT_EQ(Contents(disk, "PIECE.ANS"), "inside");
  EXPECT_EQ(Contents(disk, "..\\..\\PIECE.ANS"), "outside");
  // Starts in INNER.ZIP\IN, goes up twice to OUTER.ZIP and then down through a tar.gz and the ZIP
  // inside it, three archives deep.
  ASSERT_EQ(disk.ChangeDirectory("..\\..\\DEEPER.TGZ\\X.ZIP\\IN"), 0);
  EXPECT_EQ(disk.CurrentDirectory(), "C:\\OUTER.ZIP\\DEEPER.TGZ\\X.ZIP\\IN");
  EXPECT_EQ(Contents(disk, "PIECE.ANS"), "inside");
  EXPECT_EQ(disk.ChangeDirectory("\\OUTER.ZIP\\BAD.ZIP"), kDosPathNotFound);
  ASSERT_EQ(disk.ChangeDirectory("\\"), 0);
  EXPECT_LE(disk.Archives().Budget()->PeakHeld(), ArchiveLimits{}.HeldBytes);
}

// Telling packs from files inside a pack is bounded work: only members named as packs have
// their heads read, and only a head that names a first member makes one a pack.
TEST_F(ArchiveDiskTest, PacksOfBombsThatLookLikePacks) {
  // The 40 bombs unpack to about 36 MB, far beyond the 8 MiB of StreamBytes, so a listing that
  // unpacked them whole could not finish. One alone, 900004 bytes, fits in MemberBytes and can
  // still be opened.
  const ArchiveLimits limits{
      .MemberBytes = 1 << 20, .HeldBytes = 2 << 20, .StreamBytes = 8 << 20, .Entries = 20000};
  const std::string inner = Write(Kind::ZipDeflate, {{"PIECE.ANS", "inside"}});
  std::vector<Member> members = {{"FIRST.ZIP", inner}};
  for (int i = 0; i < 40; ++i) {
    // Each starts as a ZIP does, 900 KB from 1 KB; only its head is looked at.
    members.push_back({"BOMB" + std::to_string(i) + ".ZIP", "PK\3\4" + std::string(900000, 0)});
  }
  // Comes after all the bombs in the archive, so it would be the one to go unrecognised if they
  // used up the work allowed.
  members.push_back({"LAST.ZIP", inner});
  Put("BOMBS.ZIP", Write(Kind::ZipDeflate, members));
  HostDisk disk(root_, limits);
  const std::vector<Found> found = Search(disk, "BOMBS.ZIP\\*.*", kAttrDirectory);
  // ".", "..", FIRST.ZIP, 40 bombs and LAST.ZIP. The bombs sort before the other two packs, which
  // is why BOMB0.ZIP is at index 2 and FIRST.ZIP is next to last.
  ASSERT_EQ(found.size(), 44u);
  // Zeros after a ZIP's signature read as a first header that names nothing: a file.
  EXPECT_EQ(found[2].Name, "BOMB0.ZIP");
  EXPECT_EQ(found[2].Attr, 0x01);
  EXPECT_EQ(found[found.size() - 2].Name, "FIRST.ZIP");
  EXPECT_EQ(found[found.size() - 2].Attr, 0x11);
  EXPECT_EQ(found.back().Name, "LAST.ZIP");
  EXPECT_EQ(found.back().Attr, 0x11) << "as many bombs before it cost only their heads";
  EXPECT_EQ(Contents(disk, "BOMBS.ZIP\\FIRST.ZIP\\PIECE.ANS"), "inside");
  EXPECT_EQ(Contents(disk, "BOMBS.ZIP\\BOMB39.ZIP").size(), 900004u);
  EXPECT_EQ(Contents(disk, "BOMBS.ZIP\\LAST.ZIP\\PIECE.ANS"), "inside");
  EXPECT_LE(disk.Archives().Budget()->PeakHeld(), limits.HeldBytes);
}

// --- Damage ----------------------------------------------------------------------------------

// One call of the drive has one meter of work for every layer it goes through: reading a
// nested pack's bytes out of its parent and listing it count together.
TEST_F(ArchiveDiskTest, TheWorkOfOneCallCountsEveryLayer) {
  // The zeros compress to very little, but a tar.gz can only be read from its start, so all 5 MiB
  // must be unpacked to reach the member behind them.
  const std::string zeros(5 << 20, '\0');
  const std::string inner = Write(Kind::TarGz, {{"ZEROS.BIN", zeros}, {"PIECE.ANS", "piece"}});
  Put("OUTER.TGZ", Write(Kind::TarGz, {{"ZEROS.BIN", zeros}, {"INNER.TGZ", inner}}));
  struct Case {
    uint64_t work;
    std::string piece;  // what opening it gives
  };
  const Case cases[] = {
      {8 << 20, "<2>"},  // 5 MiB to pass in each layer: the inner listing stops short
      {16 << 20, "piece"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.work);
    HostDisk disk(
        root_,
        ArchiveLimits{
            .MemberBytes = 8 << 20, .HeldBytes = 24 << 20, .StreamBytes = c.work, .Entries = 1000});
    EXPECT_THAT(NamesOf(Search(disk, "OUTER.TGZ\\*.*", kAttrDirectory)),
                ElementsAre(".", "..", "INNER.TGZ", "ZEROS.BIN"));
    // This one call passes 5 MiB in the outer archive and 5 MiB in the inner one. Either would fit
    // in 8 MiB, but the 10 MiB together do not; with 16 MiB the piece is reached.
    EXPECT_EQ(Contents(disk, "OUTER.TGZ\\INNER.TGZ\\PIECE.ANS"), c.piece);
  }
}

// The drive's stop check ends a pack's listing or a member's read between blocks of work,
// and what it cut short is not kept: asked again without the stop, the pack is all there.
TEST_F(ArchiveDiskTest, AStopEndsPackWorkAndLeavesNothingHalfDone) {
  // Puts 4 MiB of unpacking in front of PIECE.ANS, enough work for the stop check to be asked on
  // the way.
  const std::string zeros(4 << 20, '\0');
  Put("SLOW.TGZ", Write(Kind::TarGz, {{"ZEROS.BIN", zeros}, {"PIECE.ANS", "piece"}}));
  Put("NESTED.ZIP",
      Write(Kind::ZipDeflate,
            {{"SLOW.TGZ", Write(Kind::TarGz, {{"ZEROS.BIN", zeros}, {"PIECE.ANS", "in"}})}}));
  bool stop = false;
  int asked = 0;
  // The callback sees stop and asked by reference, so the test can switch the stop on and off
  // while one and the same disk stays in use.
  HostDisk disk(root_, ArchiveLimits{}, [&] {
    ++asked;
    return stop;
  });
  // Set before the disk has looked at either archive, so no finished listing can answer the calls
  // below.
  stop = true;
  // The pack cannot be listed, so the path through it is not found (3), which differs from a
  // member that fails while being read (5).
  EXPECT_EQ(Contents(disk, "SLOW.TGZ\\PIECE.ANS"), "<3>");
  EXPECT_EQ(Contents(disk, "NESTED.ZIP\\SLOW.TGZ\\PIECE.ANS"), "<3>");
  EXPECT_GT(asked, 0);
  stop = false;
  EXPECT_THAT(NamesOf(Search(disk, "*.*", kAttrDirectory)),
              ElementsAre("NESTED.ZIP", "README.TXT", "SLOW.TGZ"));
  // The same disk must not remember the interrupted look as "no archive": the entry is a directory
  // again once the stop is lifted.
  EXPECT_EQ(Search(disk, "SLOW.TGZ", kAttrDirectory).at(0).Attr, 0x11);
  EXPECT_EQ(Contents(disk, "SLOW.TGZ\\PIECE.ANS"), "piece");
  EXPECT_EQ(Contents(disk, "NESTED.ZIP\\SLOW.TGZ\\PIECE.ANS"), "in");
  // Stopped in the middle of a member's read: the read fails, the next one works.
  int calls = 0;
  // Calls are counted while stop is set: the first two checks pass and the third ends the work.
  // ChangeDirectory runs before that with stop off, so the listing is complete and the
  // interruption falls in the member's read.
  HostDisk later(root_, ArchiveLimits{}, [&] { return stop && ++calls > 2; });
  ASSERT_EQ(later.ChangeDirectory("SLOW.TGZ"), 0);
  stop = true;
  EXPECT_EQ(Contents(later, "ZEROS.BIN"), "<5>");
  stop = false;
  EXPECT_EQ(Contents(later, "ZEROS.BIN").size(), zeros.size());
}

// A stream that declares a dictionary larger than the budget could ever hold is not read:
// a host file that is one is the file it is, a member named as a pack is a plain member.
TEST_F(ArchiveDiskTest, AHugeDeclaredDictionaryIsNoPack) {
  const std::string honest = Write(Kind::TarXz, {{"PIECE.ANS", Noise(20000, 1)}});
  const std::string huge = WithXzDictionary(honest, 37);  // 768 MiB
  // If the patch changed nothing, both streams would be honest and the checks below would say
  // nothing about dictionaries.
  ASSERT_NE(huge, honest);
  Put("HUGE.TXZ", huge);
  // The honest twin in the same pack shows that a .TXZ member does become a directory, so the
  // declared dictionary alone makes the difference for HUGE.TXZ.
  Put("PACKS.ZIP", Write(Kind::ZipStored, {{"HONEST.TXZ", honest}, {"HUGE.TXZ", huge}}));
  HostDisk disk(root_);
  EXPECT_THAT(Search(disk, "HUGE.TXZ", kAttrDirectory),
              ElementsAre(Found{"HUGE.TXZ", 0, huge.size()}));
  EXPECT_EQ(Contents(disk, "HUGE.TXZ"), huge);
  EXPECT_THAT(Search(disk, "PACKS.ZIP\\*.TXZ", kAttrDirectory),
              ElementsAre(Found{"HONEST.TXZ", 0x11, 0}, Found{"HUGE.TXZ", 0x01, huge.size()}));
  EXPECT_EQ(Contents(disk, "PACKS.ZIP\\HONEST.TXZ\\PIECE.ANS"), Noise(20000, 1));
}

TEST_F(ArchiveDiskTest, DamagedArchivesListWhatCanBeReadOrAreFiles) {
  const std::string piece = "\x1b[1;31mred\x1b[0m\r\n";
  const std::string base = Write(
      Kind::ZipDeflate, {{"FIRST.ANS", piece}, {"VICTIM", Noise(3000, 1)}, {"LAST.ANS", piece}});
  const std::string tgz =
      Write(Kind::TarGz, {{"FIRST.ANS", Noise(200000, 4)}, {"VICTIM", Noise(30000, 2)}});
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> listed;  // nothing: a plain file
  };
  // In a ZIP's end record, offset 16 holds where the central directory starts, and offsets 8 and
  // 10 hold the number of entries on this disk and in total.
  std::string outside = base;
  Put32(outside, EndRecord(outside) + 16, 0x7fffff00);
  std::string tooMany = base;
  Put16(tooMany, EndRecord(tooMany) + 8, 0xffff);
  Put16(tooMany, EndRecord(tooMany) + 10, 0xffff);
  // Expected names are in the drive's name order, not the archive's, so LAST.ANS precedes VICTIM.
  // The first cut falls 1000 bytes behind VICTIM's local name, inside its 3000 bytes of noise, so
  // the member is named but incomplete and the central directory is gone.
  const Case cases[] = {
      {"cut inside a member", base.substr(0, base.find("VICTIM") + 1000), {"FIRST.ANS", "VICTIM"}},
      {"central directory outside the file", outside, {"FIRST.ANS", "LAST.ANS", "VICTIM"}},
      {"65535 members declared, three there", tooMany, {"FIRST.ANS", "LAST.ANS", "VICTIM"}},
      {"tar.gz cut short", tgz.substr(0, tgz.size() - 5000), {"FIRST.ANS"}},
      {"7z cut short", Write(Kind::SevenZip, {{"VICTIM", Noise(30000, 2)}}).substr(0, 1000), {}},
      {"garbage after a ZIP signature", "PK\3\4" + Noise(5000, 9), {}},
      {"only an end record", base.substr(EndRecord(base)), {}},
      {"a block of zeros", std::string(10240, '\0'), {}},
      {"empty ZIP", Write(Kind::ZipDeflate, {}), {}},
  };
  const auto before = TreeOf(t_.Base());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("PACK.ZIP", c.bytes);
    HostDisk disk(root_);
    const std::vector<Found> top = Search(disk, "PACK.ZIP", kAttrDirectory);
    ASSERT_EQ(top.size(), 1u);
    // What names no member, an empty ZIP included, is an ordinary host file: no attributes, and
    // its bytes come back exactly as written.
    if (c.listed.empty()) {
      EXPECT_EQ(top[0].Attr, 0);
      EXPECT_EQ(Contents(disk, "PACK.ZIP"), c.bytes);
      continue;
    }
    EXPECT_EQ(top[0].Attr, 0x11);
    const std::vector<Found> inside = Search(disk, "PACK.ZIP\\*.*", 0);
    EXPECT_THAT(NamesOf(inside), ElementsAreArray(c.listed));
    // At worst an entry fails to open.
    for (const Found& f : inside) {
      // A member either fails to open or delivers its full listed size; a silently shortened read
      // satisfies neither half.
      const std::string got = Contents(disk, "PACK.ZIP\\" + f.Name);
      EXPECT_TRUE(got == "<5>" || got.size() == f.Size) << f.Name << " " << got.size();
    }
    EXPECT_EQ(disk.Archives().Budget()->Held(), 0u);
  }
  fs::remove(root_ / "PACK.ZIP");
  EXPECT_EQ(TreeOf(t_.Base()), before) << "nothing written";
}

TEST_F(ArchiveDiskTest, TenThousandMembersInOneDirectory) {
  std::vector<Member> members;
  for (int i = 0; i < 10000; ++i) {
    // The name takes 24 characters and the terminator. Padding the number to five digits makes
    // byte order equal numeric order, so picture i gets alias number i + 1.
    char name[40];
    std::snprintf(name, sizeof name, "picture number %05d.ans", i);
    members.push_back({name, std::to_string(i)});
  }
  Put("MANY.ZIP", Write(Kind::ZipStored, members));
  HostDisk disk(root_);
  const std::vector<Found> found = Search(disk, "MANY.ZIP\\*.*", kAttrDirectory);
  ASSERT_EQ(found.size(), 10002u);
  const std::vector<std::string> names = NamesOf(found);
  const std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), found.size());
  EXPECT_EQ(found[2].Name, "PICTUR~1.ANS");
  // The stem gives up letters as the number grows, to stay within eight characters: PICTUR~1,
  // PICTU~10, PICT~100, PI~10000. Each member holds its own index, one less than its alias number.
  EXPECT_EQ(Contents(disk, "MANY.ZIP\\PICTUR~1.ANS"), "0");
  EXPECT_EQ(Contents(disk, "MANY.ZIP\\PICTU~10.ANS"), "9");
  EXPECT_EQ(Contents(disk, "MANY.ZIP\\PICT~100.ANS"), "99");
  EXPECT_EQ(Contents(disk, "MANY.ZIP\\PI~10000.ANS"), "9999");
}

// --- An archive that changes while it is open ---------------------------------------------

TEST_F(ArchiveDiskTest, AnArchiveThatChangesWhileInside) {
  const std::string first = Write(Kind::ZipDeflate, {{"SUB/A.ANS", "aaaa"}});
  struct Case {
    const char* what;
    std::string now;
    // 0 when SUB still exists in the new contents, 3 (path not found) when the current directory
    // has vanished along with the old archive.
    uint16_t find;                  // searching the current directory again
    std::vector<std::string> seen;  // and what it finds there
    int attrAfter;                  // what the file is listed as after
  };
  const Case cases[] = {
      {"the same directory, other members",
       Write(Kind::ZipDeflate, {{"SUB/B.ANS", "bbbb"}}),
       0,
       {".", "..", "B.ANS"},
       0x11},
      {"no such directory any more", Write(Kind::ZipDeflate, {{"B.ANS", "bbbb"}}), 3, {}, 0x11},
      {"no archive any more", "\x1b[0mnow a picture", 3, {}, 0},
      {"empty", "", 3, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path pack = Put("PACK.ZIP", first);
    HostDisk disk(root_);
    ASSERT_EQ(disk.ChangeDirectory("PACK.ZIP\\SUB"), 0);
    // Opened before the archive is replaced and read afterwards, to check that an open member does
    // not depend on the file that is now in its place.
    std::unique_ptr<HostFile> held;
    ASSERT_EQ(disk.Open("A.ANS", held), 0);
    // Written anew, as an unpacker or a download does; the time may not even move.
    Put("PACK.ZIP", c.now);
    uint16_t status = 0;
    EXPECT_THAT(NamesOf(Search(disk, "*.*", kAttrDirectory, &status)), ElementsAreArray(c.seen));
    EXPECT_EQ(status, c.find);
    // The current directory is still reported as it was, even in the cases where no such directory
    // exists any longer.
    EXPECT_EQ(disk.CurrentDirectory(), "C:\\PACK.ZIP\\SUB");
    uint8_t bytes[8] = {};
    EXPECT_EQ(held->Read(bytes, sizeof bytes), 4u) << "what is open stays readable";
    // With SUB still there, just the file is missing (2); without it, the path itself fails (3).
    EXPECT_EQ(Contents(disk, "A.ANS"), c.find == 0 ? "<2>" : "<3>");
    // ".." is lexical: the way out is open whatever became of the archive.
    ASSERT_EQ(disk.ChangeDirectory(".."), 0);
    ASSERT_EQ(disk.ChangeDirectory("\\"), 0);
    EXPECT_EQ(Search(disk, "PACK.ZIP", kAttrDirectory).at(0).Attr, c.attrAfter);
  }
}

// The same size and time, other bytes: nothing tells the change before the bytes are read.
TEST_F(ArchiveDiskTest, AnArchiveRewrittenInPlaceFailsNoWorseThanAnEntry) {
  // Stored, not deflated, so "aaaa" stands in the archive as it is and can be overwritten without
  // altering a length. The recorded CRC is left alone and so no longer fits A.ANS.
  const std::string a = Write(Kind::ZipStored, {{"A.ANS", "aaaa"}, {"B.ANS", "bbbb"}});
  std::string b = a;
  for (size_t at = a.find("aaaa"); at < a.find("aaaa") + 4; ++at) b[at] = 'x';
  const fs::path pack = Put("PACK.ZIP", a);
  HostDisk disk(root_);
  // Makes the disk read the archive once before it is rewritten, so that it already knows the old
  // contents.
  ASSERT_EQ(Contents(disk, "PACK.ZIP\\B.ANS"), "bbbb");
  struct stat st {};
  ASSERT_EQ(::stat(pack.c_str(), &st), 0);
  Put("PACK.ZIP", b);
  // Puts back access and modification times to the nanosecond; with the size unchanged too, a look
  // at the file's size and times finds no difference.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, pack.c_str(), times, 0), 0);
  EXPECT_EQ(Contents(disk, "PACK.ZIP\\A.ANS"), "<5>") << "its CRC no longer matches";
  EXPECT_EQ(Contents(disk, "PACK.ZIP\\B.ANS"), "bbbb");
}

// --- The command line -------------------------------------------------------------------------

TEST_F(ArchiveDiskTest, HostPathsIntoPacks) {
  Put("pack.zip", Write(Kind::ZipDeflate, {{"GROUP/PIECE.ANS", "p"},
                                           {"Long Piece Name.ans", "l"},
                                           {"INNER.ZIP", Write(Kind::ZipStored, {{"X", "x"}})}}));
  HostDisk disk(root_);
  const std::string root = root_.string();
  struct Case {
    std::string arg;
    std::string dos;
    // False for packs, directories, missing names and wildcards alike, since ResolveFile succeeds
    // for existing files alone.
    bool file;  // the DOS form opens as a file
  };
  // A pack named by itself, nested or not, ends in a backslash, while a plain directory such as
  // GROUP does not. An existing long name becomes its alias; a missing one is just put in upper
  // case, as there is no entry to take an alias from.
  const Case cases[] = {
      {"pack.zip", "C:\\PACK.ZIP\\", false},
      {"pack.zip/", "C:\\PACK.ZIP\\", false},
      {root + "/pack.zip", "C:\\PACK.ZIP\\", false},
      {"pack.zip/GROUP/PIECE.ANS", "C:\\PACK.ZIP\\GROUP\\PIECE.ANS", true},
      {"pack.zip/GROUP", "C:\\PACK.ZIP\\GROUP", false},
      {"pack.zip/Long Piece Name.ans", "C:\\PACK.ZIP\\LONGPI~1.ANS", true},
      {"pack.zip/INNER.ZIP", "C:\\PACK.ZIP\\INNER.ZIP\\", false},
      {"pack.zip/INNER.ZIP/X", "C:\\PACK.ZIP\\INNER.ZIP\\X", true},
      {"pack.zip/missing one.ans", "C:\\PACK.ZIP\\MISSING ONE.ANS", false},
      {"pack.zip/*.ANS", "C:\\PACK.ZIP\\*.ANS", false},
      {"README.TXT/inside", "C:\\README.TXT\\INSIDE", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosFormOf(disk, c.arg, root_), c.dos) << c.arg;
    fs::path host;
    EXPECT_EQ(disk.ResolveFile(c.dos, host) == 0, c.file) << c.dos;
  }
  // The arguments are joined by single spaces. README.TXT lies directly in the start directory and
  // keeps its short form, while the pack and the path into it become full DOS paths.
  EXPECT_EQ(CommandTailOf(disk, {"pack.zip", "README.TXT", "pack.zip/GROUP/PIECE.ANS"}, root_),
            "C:\\PACK.ZIP\\ README.TXT C:\\PACK.ZIP\\GROUP\\PIECE.ANS");
}

}  // namespace
}  // namespace pc
