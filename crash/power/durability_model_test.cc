// The durability rules as a table: a few calls (write, fsync, rename, unlink, truncate, a
// directory's fsync), then a power cut, then what is left.
#include "crash/power/durability_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace crash {
namespace {

using Ino = DurabilityModel::Ino;

// The calls a case makes, by path, failing the test when one fails.
struct Calls {
  DurabilityModel model;
  // EXPECT_EQ records a path that does not resolve but lets the case run on, so the caller then
  // works with inode 0, which lies below ROOT.
  Ino ino(const std::string& path) {
    Ino found = 0;
    EXPECT_EQ(model.resolve(path, found), 0) << path;
    return found;
  }
  void create(const std::string& path) {
    Ino made;
    EXPECT_EQ(model.create(path, 0644, false, made), 0) << path;
  }
  void mkdir(const std::string& path) {
    Ino made;
    EXPECT_EQ(model.create(path, 0755, true, made), 0) << path;
  }
  // A write passes only when the model reports the full byte count. With sync left at false it
  // stands for a write on a plain descriptor, which needs a later fsync to survive.
  void write(const std::string& path, off_t offset, const std::string& bytes, bool sync = false) {
    EXPECT_EQ(model.write(ino(path), offset, bytes.data(), bytes.size(), sync),
              static_cast<int>(bytes.size()));
  }
  // Serves files and directories alike: the path is resolved to an inode, and the model decides
  // from the node whether contents or entries become durable.
  void fsync(const std::string& path) { EXPECT_EQ(model.sync(ino(path)), 0) << path; }
  void truncate(const std::string& path, off_t size) {
    EXPECT_EQ(model.truncate(ino(path), size), 0);
  }
  void rename(const std::string& from, const std::string& to) {
    EXPECT_EQ(model.rename(from, to), 0) << from << " -> " << to;
  }
  void unlink(const std::string& path) { EXPECT_EQ(model.remove(path, false), 0) << path; }
};

// Every file under the root, path -> contents.
std::map<std::string, std::string> files(const DurabilityModel& model,
                                         Ino ino = DurabilityModel::ROOT,
                                         const std::string& prefix = "") {
  // Built from the current entries, which after power_cut() are the durable ones. The root itself
  // gets no key, so an empty file system gives an empty map.
  std::map<std::string, std::string> found;
  const DurabilityModel::Node* directory = model.node(ino);
  for (const auto& [name, child] : directory->entries) {
    const DurabilityModel::Node* node = model.node(child);
    if (node->directory) {
      found.merge(files(model, child, prefix + "/" + name));
      // A directory is recorded under its path with a trailing slash and no contents, so that an
      // empty one still shows: a bare /d gives the single key "/d/".
      found[prefix + "/" + name + "/"] = "";
    } else {
      found[prefix + "/" + name] = node->data;
    }
  }
  return found;
}

// One row of the table. after_cut is compared as a whole, so a name that survives when it should
// not fails the case just as a lost one does.
struct Case {
  // Becomes part of the gtest test name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::function<void(Calls&)> calls;
  std::map<std::string, std::string> after_cut;
};

std::vector<Case> cases() {
  return {
      {"unsynced_new_file_is_gone",
       [](Calls& c) {
         c.create("/a");
         c.write("/a", 0, "data");
       },
       {}},
      {"fsync_without_directory_fsync_loses_the_name",
       [](Calls& c) {
         c.create("/a");
         c.write("/a", 0, "data");
         // The bytes are durable now, but the root's durable entries are still empty, so nothing
         // leads to the inode after the cut.
         c.fsync("/a");
       },
       {}},
      {"directory_fsync_without_file_fsync_keeps_an_empty_file",
       [](Calls& c) {
         c.create("/a");
         c.write("/a", 0, "data");
         // Makes the name durable and nothing of the file: its durable contents are still the
         // empty string it began with.
         c.fsync("/");
       },
       {{"/a", ""}}},
      {"file_and_directory_fsync_keep_both",
       [](Calls& c) {
         c.create("/a");
         c.write("/a", 0, "data");
         c.fsync("/a");
         c.fsync("/");
       },
       {{"/a", "data"}}},
      {"write_after_fsync_is_dropped",
       [](Calls& c) {
         c.create("/a");
         c.write("/a", 0, "old!");
         c.fsync("/a");
         c.fsync("/");
         c.write("/a", 0, "new");
         // The current contents are now "new!tail", 8 bytes, against the durable "old!". The cut
         // must undo both the overwrite and the growth.
         c.write("/a", 4, "tail");
       },
       {{"/a", "old!"}}},
      {"o_sync_write_is_durable_at_once",
       [](Calls& c) {
         c.create("/a");
         // The name has to be made durable separately, since a synchronous write covers only its
         // bytes and would otherwise leave contents that no name reaches.
         c.fsync("/");
         c.write("/a", 0, "abc", true);
         // Current contents are "abcdef", but this write is not synchronous, so the durable view
         // stays at the first three bytes.
         c.write("/a", 3, "def");
       },
       {{"/a", "abc"}}},
      {"rename_without_directory_fsync_is_undone",
       [](Calls& c) {
         c.create("/a");
         c.write("/a", 0, "one");
         c.fsync("/a");
         c.fsync("/");
         // Only the current entries change. The durable ones still map "a" to the same inode, so
         // the old name returns with its synced contents.
         c.rename("/a", "/b");
       },
       {{"/a", "one"}}},
      {"rename_over_a_file_then_directory_fsync",
       [](Calls& c) {
         c.create("/db");
         c.write("/db", 0, "old");
         c.fsync("/db");
         c.create("/db.tmp");
         c.write("/db.tmp", 0, "new");
         c.fsync("/db.tmp");
         c.fsync("/");
         c.rename("/db.tmp", "/db");
         // Carries the replacement and the loss of db.tmp into the durable view together. Without
         // it the cut would bring back both files, /db with "old" and /db.tmp with "new".
         c.fsync("/");
       },
       {{"/db", "new"}}},
      {"rename_of_unsynced_contents_keeps_the_name_not_the_bytes",
       [](Calls& c) {
         c.create("/db.tmp");
         c.write("/db.tmp", 0, "new");
         c.rename("/db.tmp", "/db");
         c.fsync("/");
       },
       {{"/db", ""}}},
      {"unlink_without_directory_fsync_comes_back",
       [](Calls& c) {
         c.create("/a");
         c.write("/a", 0, "kept");
         c.fsync("/a");
         c.fsync("/");
         // The inode has no current name now, yet its node must be kept until the cut, because a
         // durable entry still points to it.
         c.unlink("/a");
       },
       {{"/a", "kept"}}},
      {"unlink_with_directory_fsync_is_gone",
       [](Calls& c) {
         c.create("/a");
         c.fsync("/");
         c.unlink("/a");
         c.fsync("/");
       },
       {}},
      {"truncate_needs_fsync",
       [](Calls& c) {
         c.create("/a");
         c.write("/a", 0, "0123456789");
         c.fsync("/a");
         c.fsync("/");
         // A new size is pending like any write: the current file has 4 bytes, the durable one
         // still 10.
         c.truncate("/a", 4);
       },
       {{"/a", "0123456789"}}},
      {"truncate_then_fsync",
       [](Calls& c) {
         c.create("/a");
         c.write("/a", 0, "0123456789");
         c.fsync("/");
         c.truncate("/a", 4);
         // The ten bytes were never synced before the truncate, so this one fsync takes the file
         // from durably empty straight to "0123".
         c.fsync("/a");
       },
       {{"/a", "0123"}}},
      {"subdirectory_entries_need_their_own_fsync",
       [](Calls& c) {
         c.mkdir("/d");
         c.fsync("/");
         c.create("/d/a");
         c.fsync("/d/a");
         // Syncing the root is not recursive. It covers the name "d" but not the entries of /d,
         // which were never synced, so the file in it is lost although its own fsync succeeded.
         c.fsync("/");
       },
       {{"/d/", ""}}},
  };
}

class DurabilityRules : public testing::TestWithParam<Case> {};

TEST_P(DurabilityRules, WhatAPowerCutLeaves) {
  // A fresh model for each case, so no case sees files or durable state of another.
  Calls calls;
  GetParam().calls(calls);
  calls.model.power_cut();
  EXPECT_EQ(files(calls.model), GetParam().after_cut);
}

INSTANTIATE_TEST_SUITE_P(Cases, DurabilityRules, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Before the cut, a program reads what it wrote, whatever was synced.
TEST(DurabilityModel, CurrentViewIsWhatWasWritten) {
  Calls c;
  c.create("/a");
  // Starts at offset 2 of an empty file, so bytes 0 and 1 are a gap that must read as zeros.
  c.write("/a", 2, "xy");
  std::string bytes;
  EXPECT_EQ(c.model.read(c.ino("/a"), 0, 10, bytes), 4);
  // The length is given because the literal begins with a zero byte, at which a plain C string
  // would end.
  EXPECT_EQ(bytes, std::string("\0\0xy", 4));
  Ino ino;
  EXPECT_EQ(c.model.create("/a", 0644, false, ino), -EEXIST);
  EXPECT_EQ(c.model.resolve("/nope", ino), -ENOENT);
  EXPECT_EQ(c.model.resolve("/a/b", ino), -ENOTDIR);
  EXPECT_EQ(c.model.remove("/", true), -EINVAL);
}

// A torn write keeps whole pages: those the chooser picks, the rest as they were made durable.
TEST(DurabilityModel, TornWriteKeepsWholePages) {
  Calls c;
  const size_t page = DurabilityModel::PAGE;
  c.create("/a");
  c.write("/a", 0, std::string(3 * page, 'o'));
  c.fsync("/a");
  c.fsync("/");
  // Rewrites the three durable pages and adds a fourth, so every page differs from the durable
  // view, the last because it has no durable bytes at all.
  c.write("/a", 0, std::string(4 * page, 'n'));
  int asked = 0;
  c.model.power_cut([&] { return ++asked % 2 == 0; });  // keeps pages 1 and 3
  // One question for each differing page, in file order: asked runs 1, 2, 3, 4 and the answers are
  // no, yes, no, yes.
  EXPECT_EQ(asked, 4);
  std::string expected = std::string(page, 'o') + std::string(page, 'n') + std::string(page, 'o') +
                         std::string(page, 'n');
  // Keeping page 3 also keeps the file four pages long, one more than its durable size.
  EXPECT_EQ(files(c.model).at("/a"), expected);
}

}  // namespace
}  // namespace crash
