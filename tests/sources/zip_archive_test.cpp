/*
 * Tests ZipArchive on archives that the fixture builds in a fresh temp folder for each test: entry
 * order, case-insensitive lookup, refusal of non-archives, and the limits on entry count, entry
 * size and total bytes read. SetUp creates the folder and TearDown removes it, so no archive
 * carries over between tests.
 */
#include "offer/sources/zip_archive.h"

#include <fstream>

#include <gtest/gtest.h>

#include "tests/sources/zip_fixture.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

class ZipArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::fresh_temp_dir("zip"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ZipArchiveTest, ListsAndReadsEntries) {
  fs::path file = dir_ / "a.zip";
  ASSERT_TRUE(testing::write_zip(file, {{"word/document.xml", "<doc/>"}, {"B.txt", "bee"}}));
  auto zip = ZipArchive::open(file);
  ASSERT_TRUE(zip);
  // Names keep the archive's order and their stored case.
  EXPECT_EQ(zip->entry_names(), (std::vector<std::string>{"word/document.xml", "B.txt"}));
  EXPECT_EQ(zip->read("word/document.xml"), "<doc/>");
  // find maps any casing to the stored name, and read resolves names the same way. contains wants
  // the exact stored name.
  EXPECT_EQ(zip->find("WORD/Document.xml"), "word/document.xml");
  EXPECT_EQ(zip->read("b.TXT"), "bee");
  EXPECT_FALSE(zip->contains("b.txt"));
  EXPECT_FALSE(zip->read("missing.xml"));
}

TEST_F(ZipArchiveTest, CapsEntriesAndSizes) {
  fs::path file = dir_ / "big.zip";
  std::string big(100000, 'x');  // compresses to almost nothing
  ASSERT_TRUE(testing::write_zip(file, {{"small", "ok"}, {"big", big}, {"big2", big}, {"c", "c"}}));

  // With four entries against a limit of three, open itself fails.
  EXPECT_FALSE(ZipArchive::open(file, ZipLimits{.max_entries = 3}));

  auto capped = ZipArchive::open(file, ZipLimits{.max_entry_bytes = 1000});
  ASSERT_TRUE(capped);
  // The cap applies to the uncompressed size, so this entry is refused even though it compresses
  // to a few bytes.
  EXPECT_FALSE(capped->read("big"));
  EXPECT_EQ(capped->read("small"), "ok");

  auto total = ZipArchive::open(file, ZipLimits{.max_total_bytes = 150000});
  ASSERT_TRUE(total);
  EXPECT_TRUE(total->read("big"));
  // The total counts bytes already read: 100000 plus another 100000 passes 150000, while the one
  // byte of c still fits.
  EXPECT_FALSE(total->read("big2"));  // would pass the archive's total
  EXPECT_EQ(total->read("c"), "c");

  // An entry exactly at its cap is read whole.
  auto exact = ZipArchive::open(file, ZipLimits{.max_entry_bytes = big.size()});
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->read("big"), big);
}

TEST_F(ZipArchiveTest, RefusesWhatIsNotAnArchive) {
  fs::path file = dir_ / "junk.zip";
  // The file starts like an archive but cannot be read as one, so open returns nothing.
  std::ofstream(file) << "PK\x03\x04 not really";
  EXPECT_FALSE(ZipArchive::open(file));
  EXPECT_FALSE(ZipArchive::open(dir_ / "absent.zip"));
  // A missing path and a directory both fail to open.
  EXPECT_FALSE(ZipArchive::open(dir_));
}

}  // namespace
}  // namespace quor
