// The songs-list files read and written without the window.
#include "list_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app_error.h"
#include "test_support.h"

namespace {

using songs_test::MessageOf;
using songs_test::ReadBytes;
using songs_test::TempDir;
using songs_test::WriteBytes;

const std::string kV2Header(kVersion200Header, kListHeaderSize);

// Collects what a reader gives; optionally refuses entries past a limit as
// the full list does.
class CollectingSink : public SongsListSink {
 public:
  void PrepareForLoading() override { ++prepared; }
  void TakeEntry(std::unique_ptr<SongsListItem> entry) override {
    if (limit >= 0 && static_cast<int>(entries.size()) >= limit) throw AppError("full");
    entries.push_back(*entry);
  }
  std::vector<SongsListItem> entries;
  int prepared = 0;
  int limit = -1;
};

std::string Record(const std::string& title, const std::string& file, std::uint8_t repeat) {
  return title + '\0' + file + '\0' + static_cast<char>(repeat);
}

TEST(ListFiles, Version200KeepsEveryByteOfTitlesPathsAndRepeatCounts) {
  TempDir dir;
  const std::string path = dir.File("saved.ofl");
  const std::vector<SongsListItem> songs = {
      {"Ten", "/m/ten.mp3", 10},
      {"Thirteen", "/m/thirteen.wav", 13},
      {"Max \xFF byte", "C:\\odd\xFF\\name.mid", 255},
      {"CR\rLF\nCRLF\r\n", "/m/line\nbreak.mp3", 0},
      {"", "", 200},
  };
  std::vector<const SongsListItem*> pointers;
  for (const auto& s : songs) pointers.push_back(&s);
  WriteVersion200List(path, pointers);
  EXPECT_EQ(DetectListFile(path), Version200List);
  CollectingSink sink;
  ReadVersion200List(path, sink);
  EXPECT_EQ(sink.entries, songs);

  WriteVersion200List(path, {});
  EXPECT_EQ(ReadBytes(path), kV2Header);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"saved.ofl"});  // no temporary left
}

// The bytes of a version 2.00 file written out by hand, so that the reader
// and the writer cannot share one mistake.
TEST(ListFiles, Version200MatchesItsGoldenBytes) {
  static const char kGolden[] =
      "ZOLV\xFF"
      "Orfeola\xFF"
      "v2.00"
      "Canci\xC3\xB3n\0/m\xC3\xBAsica/canci\xC3\xB3n.mp3\0\x03"
      "\0\0\0"
      "CD Audio Track 7\0/cd/Track07.cda\0\xC8";
  const std::string golden(kGolden, sizeof kGolden - 1);
  TempDir dir;
  const std::vector<SongsListItem> songs = {
      {"Canci\xC3\xB3n", "/m\xC3\xBAsica/canci\xC3\xB3n.mp3", 3},
      {"", "", 0},
      {"CD Audio Track 7", "/cd/Track07.cda", 200},
  };
  std::vector<const SongsListItem*> pointers;
  for (const auto& song : songs) pointers.push_back(&song);
  WriteVersion200List(dir.File("written.ofl"), pointers);
  EXPECT_EQ(ReadBytes(dir.File("written.ofl")), golden);
  WriteBytes(dir.File("golden.ofl"), golden);
  CollectingSink sink;
  ReadVersion200List(dir.File("golden.ofl"), sink);
  EXPECT_EQ(sink.entries, songs);
}

TEST(ListFiles, Version200DropsARecordCutAnywhere) {
  TempDir dir;
  const std::string path = dir.File("cut.ofl");
  const std::string first = Record("One", "/a/one.mp3", 1);
  const std::string second = Record("Two", "/a/two.mp3", 2);
  const std::string whole = kV2Header + first + second;
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    WriteBytes(path, whole.substr(0, size));
    CollectingSink sink;
    if (size < kListHeaderSize) {
      EXPECT_EQ(MessageOf([&] { ReadVersion200List(path, sink); }),
                "cut is not a ZOLV Orfeola version 2.00 Songs List File!");
      EXPECT_EQ(sink.prepared, 0);
      continue;
    }
    ReadVersion200List(path, sink);
    const std::size_t expected = size < kListHeaderSize + first.size() ? 0
                                 : size < whole.size()                 ? 1
                                                                       : 2;
    EXPECT_EQ(sink.entries.size(), expected) << "size " << size;
  }
}

TEST(ListFiles, Version100SplitsLongLinesInto259CharacterPieces) {
  TempDir dir;
  const std::string path = dir.File("old.lst");
  const std::string l258(258, 'a'), l259(259, 'b'), l518(518, 'c'), c259(259, 'c');
  WriteBytes(path, std::string(kVersion100Header) + "\r\n" + "C:\\Music\\Song.MID\r\n" + "\r\n" +
                       l258 + "\n" + l259 + "\n" + l518 + "\n" + std::string("with\0nul\n", 9) +
                       "last");
  ASSERT_EQ(DetectListFile(path), Version100List);
  CollectingSink sink;
  ReadVersion100List(path, sink);
  std::vector<std::string> files;
  for (const auto& e : sink.entries) files.push_back(e.FileName);
  EXPECT_EQ(files, (std::vector<std::string>{"C:\\Music\\Song.MID", "", l258, l259, "", c259, c259,
                                             "", "with", "last"}));
  EXPECT_EQ(sink.entries[0].Title, "Song");
  EXPECT_EQ(sink.entries[0].RepeatCount, 0);
}

TEST(ListFiles, HeadersAreCheckedWithTheirMessages) {
  TempDir dir;
  const std::string path = dir.File("List Name.ofl");
  WriteBytes(path, "ZOLV Orfeola v1.00 and more\n/a.mp3\n");
  EXPECT_EQ(DetectListFile(path), Version100List);
  CollectingSink sink;
  EXPECT_EQ(MessageOf([&] { ReadVersion100List(path, sink); }),
            "List Name is not a ZOLV Orfeola version 1.00 Songs List File!");
  WriteBytes(path, "");
  EXPECT_EQ(MessageOf([&] { ReadVersion100List(path, sink); }),
            "List Name is not a ZOLV Orfeola version 1.00 Songs List File!");
  EXPECT_EQ(MessageOf([&] { ReadVersion200List(dir.File("gone.ofl"), sink); }),
            "Unable to open gone!");
  EXPECT_EQ(MessageOf([&] { ReadPlsPlaylist(dir.File("gone.pls"), sink); }),
            "Unable to open gone!");
  EXPECT_EQ(MessageOf([&] { ReadM3uPlaylist(dir.path(), sink); }),
            "Unable to open " + BaseName(dir.path()) + "!");
  EXPECT_EQ(sink.prepared, 0);
}

// A named pipe with no writer, a socket and a device are no list and no
// song: each is refused at once with the usual message (opening a pipe
// would otherwise wait for a writer for ever).
TEST(ListFiles, PipesSocketsAndDevicesAreRefusedWithoutBlocking) {
  TempDir dir;
  const std::string pipe = dir.File("pipe.ofl");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string socketPath = dir.File("socket.m3u");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // An alarm ends the test instead of letting it hang where an open blocks.
  ::alarm(20);
  for (const std::string& path : {pipe, socketPath, std::string("/dev/zero")}) {
    EXPECT_EQ(DetectListFile(path), CannotOpen) << path;
    CollectingSink sink;
    const std::string message = "Unable to open " + BaseName(path) + "!";
    EXPECT_EQ(MessageOf([&] { ReadVersion100List(path, sink); }), message);
    EXPECT_EQ(MessageOf([&] { ReadVersion200List(path, sink); }), message);
    EXPECT_EQ(MessageOf([&] { ReadM3uPlaylist(path, sink); }), message);
    EXPECT_EQ(MessageOf([&] { ReadPlsPlaylist(path, sink); }), message);
    EXPECT_FALSE(SongsListItem("t", path, 0).SongFileExists()) << path;
  }
  ::alarm(0);
  ::close(listener);
}

TEST(ListFiles, DetectionGoesByContentBeforeExtension) {
  TempDir dir;
  const struct {
    const char* name;
    std::string content;
    ListFileKind kind;
  } cases[] = {
      {"list.m3u", kV2Header, Version200List},
      {"list.pls", std::string(kVersion100Header) + "\n", Version100List},
      {"v2prefix.ofl", kV2Header.substr(0, 17), NotASongsList},
      {"nul.ofl", std::string("ZOLV Orfeola v1.0\0", 18), NotASongsList},
      {"plain.M3U", "/a.mp3\n", M3uPlaylist},
      {"playlist.txt", "[playlist]\nNumberOfEntries=0\n", PlsPlaylist},
      {"negative.pls", "[playlist]\nNumberOfEntries=-1\nFile1=/a.mp3\n", NotASongsList},
      {"songs.txt", "/music/a.mp3\n/music/b.mp3\n", NotASongsList},
      {"empty.ofl", "", NotASongsList},
      {"bom.pls", "\xEF\xBB\xBF[playlist]\r\nFile1=a.mp3\r\nNumberOfEntries=1\r\n", PlsPlaylist},
      {"second.pls", "; made by hand\n\n[other]\nx=1\n[ Playlist ]\nNumberOfEntries=1\n",
       PlsPlaylist},
      // A binary file is never read as a profile, whatever it holds.
      {"video.mp3",
       std::string("\0\0\0\x18"
                   "ftyp\n[playlist]\nNumberOfEntries=1\n",
                   37),
       NotASongsList},
      // Only the first 4 KiB are looked at for the section.
      {"late.pls", std::string(5000, ';') + "\n[playlist]\nNumberOfEntries=1\n", NotASongsList},
  };
  for (const auto& c : cases) {
    WriteBytes(dir.File(c.name), c.content);
    EXPECT_EQ(DetectListFile(dir.File(c.name)), c.kind) << c.name;
  }
  EXPECT_EQ(DetectListFile(dir.File("missing.ofl")), CannotOpen);
  EXPECT_EQ(DetectListFile(dir.path()), CannotOpen);
}

TEST(ListFiles, PlsReadsFileKeysUntilTheFirstGap) {
  TempDir dir;
  const struct {
    const char* content;
    std::vector<std::string> files;
  } cases[] = {
      {"[playlist]\nNumberOfEntries=3\nFile1=/a.mp3\nFile2=/b.mp3\nFile4=/d.mp3\n",
       {"/a.mp3", "/b.mp3"}},
      {"[playlist]\nNumberOfEntries=1\nFile1=/1\nFile2=/2\nFile3=/3\nFile4=/4\nFile5=/5\n",
       {"/1", "/2", "/3", "/4", "/5"}},
      {"[playlist]\nNumberOfEntries=0\n", {}},
      {"[playlist]\nNumberOfEntries=99999999999999\nfile1 = \"/x y.mp3 \"\nFILE2=\n"
       "File3=/c.mp3\n",
       {"/x y.mp3"}},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File("list.pls");
    WriteBytes(path, c.content);
    ASSERT_EQ(DetectListFile(path), PlsPlaylist) << c.content;
    CollectingSink sink;
    ReadPlsPlaylist(path, sink);
    EXPECT_EQ(sink.prepared, 1);
    std::vector<std::string> files;
    for (const auto& e : sink.entries) files.push_back(e.FileName);
    EXPECT_EQ(files, c.files) << c.content;
  }
  // A value is read whole, however long; the title is its base name.
  WriteBytes(dir.File("long.pls"),
             "[playlist]\nNumberOfEntries=1\nFile1=/d/" + std::string(300, 'n') + "\n");
  CollectingSink sink;
  ReadPlsPlaylist(dir.File("long.pls"), sink);
  ASSERT_EQ(sink.entries.size(), 1u);
  EXPECT_EQ(sink.entries[0].FileName, "/d/" + std::string(300, 'n'));
  EXPECT_EQ(sink.entries[0].Title, std::string(300, 'n'));
}

TEST(ListFiles, M3uReadsLongLinesWholeAndStopsWhenTheListIsFull) {
  TempDir dir;
  const std::string path = dir.File("mix.m3u8");
  // 150 two-byte characters: a piece of 259 bytes would end inside one.
  std::string name;
  for (int i = 0; i < 150; ++i) name += "\xC3\xA9";
  WriteBytes(path, "/m/" + name + ".mp3\n/m/two.mp3\n/m/three.mp3\n");
  CollectingSink sink;
  ReadM3uPlaylist(path, sink);
  ASSERT_EQ(sink.entries.size(), 3u);
  EXPECT_EQ(sink.entries[0], SongsListItem(name, "/m/" + name + ".mp3", 0));

  // A full list ends the reading with its error; entries taken before stay.
  CollectingSink full;
  full.limit = 2;
  EXPECT_EQ(MessageOf([&] { ReadM3uPlaylist(path, full); }), "full");
  EXPECT_EQ(full.entries.size(), 2u);
}

TEST(ListFiles, SaveThatCannotCreateTheFileSaysSo) {
  TempDir dir;
  const SongsListItem song("Song", "/music/song.mp3", 3);
  const std::vector<const SongsListItem*> one = {&song};
  WriteBytes(dir.File("plain"), "");
  EXPECT_EQ(MessageOf([&] { WriteVersion200List(dir.File("plain/new.ofl"), one); }),
            "Unable to save new!");
  EXPECT_EQ(MessageOf([&] { WriteVersion200List(dir.path(), one); }),
            "Unable to save " + BaseName(dir.path()) + "!");

  // Read-only places refuse too.
  const std::string readOnly = dir.File("readonly.ofl");
  WriteBytes(readOnly, kV2Header);
  ::chmod(readOnly.c_str(), 0444);
  const std::string locked = dir.File("locked");
  std::filesystem::create_directory(locked);
  ::chmod(locked.c_str(), 0555);
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_TRUE(test_files::InChildBoundByPermissions([&] {
    return MessageOf([&] { WriteVersion200List(locked + "/new.ofl", one); }) ==
               "Unable to save new!" &&
           MessageOf([&] { WriteVersion200List(readOnly, one); }) == "Unable to save readonly!";
  }));
  EXPECT_EQ(ReadBytes(readOnly), kV2Header);
}

// A writable list in a read-only folder: no temporary file can be made beside
// it, so it is rewritten in place, and a failed rewrite puts it back.
TEST(ListFiles, WritableListInAReadOnlyFolderSavesInPlace) {
  TempDir dir;
  const std::string folder = dir.File("lists");
  const std::string backups = dir.File("tmp");
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory(backups);
  const std::string target = folder + "/Party.ofl";
  const SongsListItem old("Old", "/music/old.mp3", 1);
  WriteVersion200List(target, std::vector<const SongsListItem*>{&old});
  const std::string before = ReadBytes(target);
  ::chmod(target.c_str(), 0666);
  ::chmod(folder.c_str(), 0555);
  ::chmod(backups.c_str(), 0777);
  ::chmod(dir.path().c_str(), 0755);
  const SongsListItem song("New", "/music/new.mp3", 2);
  EXPECT_TRUE(test_files::InChildBoundByPermissions([&] {
    ::setenv("TMPDIR", backups.c_str(), 1);
    WriteVersion200List(target, std::vector<const SongsListItem*>{&song});
    return true;
  }));
  EXPECT_EQ(ReadBytes(target), kV2Header + Record("New", "/music/new.mp3", 2));
  EXPECT_TRUE(std::filesystem::is_empty(backups)) << "the copy of the old list is removed";

  // The disk fills up during the rewrite: the list keeps what it held.
  const std::string saved = ReadBytes(target);
  std::vector<SongsListItem> many(100, SongsListItem(std::string(40, 't'), std::string(120, 'f')));
  std::vector<const SongsListItem*> pointers;
  for (const auto& s : many) pointers.push_back(&s);
  EXPECT_TRUE(test_files::InChildBoundByPermissions([&] {
    ::setenv("TMPDIR", backups.c_str(), 1);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return MessageOf([&] { WriteVersion200List(target, pointers); }) ==
           "Insufficient disk space to save Party!";
  }));
  EXPECT_EQ(ReadBytes(target), saved);
  EXPECT_TRUE(std::filesystem::is_empty(backups));
  EXPECT_NE(before, saved);
}

TEST(ListFiles, FullDiskSaveKeepsTheOldFileWhole) {
  TempDir dir;
  const SongsListItem song("Song", "/music/song.mp3", 3);
  const std::string target = dir.File("My List.ofl");
  WriteVersion200List(target, std::vector<const SongsListItem*>{&song});
  const std::string before = ReadBytes(target);
  std::vector<SongsListItem> many(3000, SongsListItem(std::string(40, 't'), std::string(120, 'f')));
  std::vector<const SongsListItem*> pointers;
  for (const auto& s : many) pointers.push_back(&s);
  // The disk fills up in a child process: a file-size limit makes the write
  // store fewer bytes than asked, as a full disk does.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string message = MessageOf([&] { WriteVersion200List(target, pointers); });
    ::_exit(message == "Insufficient disk space to save My List!" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail with the disk-space message";
  EXPECT_EQ(ReadBytes(target), before);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"My List.ofl"});  // no temporary left
}

}  // namespace
