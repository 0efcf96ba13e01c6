// The data file reader: finding the file, the block image loaded on first
// touch, every read operation at its edges, menu loading, and files that the
// compiler did not write.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "menu/data/data_file.h"
#include "menu/core/startup.h"
#include "menu/navigation/idle.h"
#include "menu/screen/keyboard.h"
#include "support/data_builder.h"
#include "support/menu_fixture.h"

using namespace datafile;
using namespace talvern;

namespace {

// Checks the data file reader against files written to a scratch directory, with the program's DOS
// memory, console, video and keyboard seen through mem. Opening stores the reader in
// prog.data.file, and text reading and menu loading then work from that one shared file position,
// so nearly every check seeks first and reads after. The menu tests build a file from a
// description, keep the positions of its parts in a layout, and compare loaded records with both.
// Calls expected to end the program, or that run over damaged files, go through mem_run, which
// turns the way they finish into a code.
class DataFileTest : public MenuTest {
 protected:
  // Opens TALVERN.DAT as the program's data file (outside a run: the file
  // must be openable without an exit).
  data_file* open_file() {
    // Stored in prog.data because read_text and load_menu are given prog.data rather than the file
    // itself.
    prog.data.file = open_data_file(&prog.data, "TALVERN.DAT");
    return prog.data.file;
  }
  // Bytes 0, 1, 2, ... (mod 251, so that no 0 falls on a block boundary).
  static std::string counting_bytes(size_t size) {
    std::string bytes(size, '\0');
    // Values run from 1 to 251 and repeat. Since 251 does not divide 512, the same offset in
    // neighbouring blocks holds different bytes: offset 0 holds 1, offset 512 holds 512 % 251 + 1
    // = 11. A read from the wrong block therefore shows up.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251 + 1);
    return bytes;
  }
  // A null pointer in blocks marks a block that has not been read from disk yet.
  static int loaded_blocks(const data_file* file) {
    int n = 0;
    for (uint8_t* block : file->blocks) n += block != nullptr;
    return n;
  }
};

TEST_F(DataFileTest, OpensInTheCurrentDirectoryAtPositionZeroWithOnlyBlockZero) {
  write_file("TALVERN.DAT", counting_bytes(2000));
  data_file* file = open_file();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(tell_data(file), 0u);
  EXPECT_EQ(file->full_blocks, 3);
  // 2000 bytes are three whole blocks, 1536 bytes, and a tail of 464. The tail is counted apart
  // from full_blocks, so the image has one block more than that field says.
  EXPECT_EQ(file->tail_bytes, 2000 - 3 * 512);
  EXPECT_NE(file->blocks[0], nullptr);
  EXPECT_EQ(loaded_blocks(file), 1);
  EXPECT_EQ(read_byte(file), 1);
}

TEST_F(DataFileTest, FoundNowhereGivesNone) {
  EXPECT_EQ(open_data_file(&prog.data, "TALVERN.DAT"), nullptr);  // no PATH at all
  // Neither directory exists, so a search through entries that all fail has to end in null and not
  // in a program exit.
  mem_set_env(mem, "PATH", (directory + "/a:" + directory + "/b").c_str());
  EXPECT_EQ(open_data_file(&prog.data, "TALVERN.DAT"), nullptr);
}

TEST_F(DataFileTest, SearchesThePathEntriesFromTheLeft) {
  mkdir("first", 0755);
  mkdir("second", 0755);
  mkdir("third", 0755);
  write_file("second/TALVERN.DAT", "second");
  write_file("third/TALVERN.DAT", "third");
  // An entry far longer than any DOS path, and an empty one, are tried and fail.
  std::string long_entry = directory + "/" + std::string(5000, 'x');
  // The entries in order: the overlong one, an empty one between the two colons, first, which
  // exists but lacks the file, then second and third, which both have it.
  std::string path = long_entry + "::" + directory + "/first:" + directory + "/second:" +
                     directory + "/third";
  mem_set_env(mem, "PATH", path.c_str());
  data_file* file = open_file();
  ASSERT_NE(file, nullptr);
  // The files differ in their first letter, so 's' proves that the search stopped at second and
  // did not go on to third.
  EXPECT_EQ(read_byte(file), 's');
}

TEST_F(DataFileTest, ADirectoryOfTheNameIsNotTheFile) {
  mkdir("TALVERN.DAT", 0755);
  mkdir("other", 0755);
  write_file("other/TALVERN.DAT", "found");
  // With no PATH set, the directory in the current place is the only candidate, and it must not be
  // opened as a file.
  EXPECT_EQ(open_data_file(&prog.data, "TALVERN.DAT"), nullptr);
  mem_set_env(mem, "PATH", (directory + "/other").c_str());
  // The directory must not end the search either: the PATH entry is still tried after it.
  data_file* file = open_file();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(read_byte(file), 'f');
}

TEST_F(DataFileTest, AFileOf32767BytesOpensAndReadsToItsLastByte) {
  std::string bytes = counting_bytes(32767);
  write_file("TALVERN.DAT", bytes);
  data_file* file = open_file();
  ASSERT_NE(file, nullptr);
  // 32767 = 63 * 512 + 511, the largest size that is accepted; one byte more ends the program in
  // the next test.
  EXPECT_EQ(file->full_blocks, 63);
  EXPECT_EQ(file->tail_bytes, 511);
  EXPECT_EQ(seek_data(file, 32766), 32766u);
  // The cast matters because char may be signed: this byte is 32766 % 251 + 1 = 137, which a
  // signed char would turn negative and so unequal to the unsigned byte read.
  EXPECT_EQ(read_byte(file), static_cast<uint8_t>(bytes[32766]));
  EXPECT_EQ(read_byte(file), END_MARKER);
  // Reading at the end hands out the marker without moving, so the position stays equal to the
  // file size.
  EXPECT_EQ(tell_data(file), 32767u);
}

TEST_F(DataFileTest, AFileOf32768BytesEndsTheProgramWithItsMessage) {
  write_file("TALVERN.DAT", std::string(32768, 'a'));
  // The remembered break state and the current one are made to differ, so finding 1 afterwards
  // proves that the exit path restored it.
  prog.settings.break_state = 1;
  dos_set_break(mem, 0);
  int code = mem_run(mem, [] { open_data_file(&prog.data, "TALVERN.DAT"); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(mem_console(mem), "TALVERN.DAT file is too large\n\r\a");
  EXPECT_EQ(mem_break_state(mem), 1);
  // This exit happens before any file is open and must leave the screen alone, unlike running out
  // of memory later with a file open.
  EXPECT_EQ(mem_video_calls(mem), 0);
  EXPECT_EQ(mem_live_allocations(mem), 0);
}

TEST_F(DataFileTest, NoMemoryForTheImageEndsWithOutOfMemory) {
  write_file("TALVERN.DAT", counting_bytes(3000));
  prog.settings.break_state = 1;
  dos_set_break(mem, 0);
  mem_set_alloc_budget(mem, 2000);  // the record fits, the image does not
  int code = mem_run(mem, [] { prog.data.file = open_data_file(&prog.data, "TALVERN.DAT"); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(mem_console(mem), "\nOut of memory");
  EXPECT_EQ(mem_break_state(mem), 1);
  // The program ends inside open_data_file, so the assignment in the lambda is never reached and
  // no half-built file is left in prog.data.
  EXPECT_EQ(prog.data.file, nullptr);
  EXPECT_EQ(mem_live_allocations(mem), 0);
}

TEST_F(DataFileTest, BlocksAreReadOnFirstTouchAndNeverAgain) {
  std::string bytes = counting_bytes(1600);
  write_file("TALVERN.DAT", bytes);
  data_file* file = open_file();
  ASSERT_NE(file, nullptr);
  // The disk changes after the open: block 0 is in memory already, the
  // others are read from the changed file when first touched.
  std::string changed = bytes;
  // The XOR alters every byte, so each value read tells which version of the file it came from:
  // offset 512 holds 11 before and 94 after.
  for (char& c : changed) c = static_cast<char>(c ^ 0x55);
  write_file("TALVERN.DAT", changed);
  EXPECT_EQ(file->blocks[1], nullptr);
  // 511 is the last byte of block 0. The read takes it from memory, then steps to 512, and that
  // step loads block 1.
  seek_data(file, 511);
  EXPECT_EQ(read_byte(file), static_cast<uint8_t>(bytes[511]));
  EXPECT_NE(file->blocks[1], nullptr) << "crossing into block 1 loads it";
  EXPECT_EQ(tell_data(file), 512u);
  EXPECT_EQ(read_byte(file), static_cast<uint8_t>(changed[512]));
  EXPECT_EQ(file->blocks[2], nullptr);
  // 1100 = 2 * 512 + 76, so the seek lands in block 2 and must leave block 3 unread.
  EXPECT_EQ(seek_data(file, 1100), 1100u);
  EXPECT_NE(file->blocks[2], nullptr) << "a seek loads the block it lands in";
  EXPECT_EQ(file->blocks[3], nullptr);
  write_file("TALVERN.DAT", bytes);  // loaded blocks are not read again
  // 600 lies in block 1, loaded while the disk held the changed bytes. Getting the changed value
  // now that the original is back on disk shows that memory answered.
  seek_data(file, 600);
  EXPECT_EQ(read_byte(file), static_cast<uint8_t>(changed[600]));
  seek_data(file, 0);
  EXPECT_EQ(read_byte(file), static_cast<uint8_t>(bytes[0]));
}

TEST_F(DataFileTest, APositionStraddlingIntoAnUnreadBlockReadsWhole) {
  std::string bytes = counting_bytes(1024);
  // The four bytes 34 12 00 00 go to offsets 510 to 513, two on each side of the boundary between
  // blocks 0 and 1.
  patch_le32(bytes, 510, 0x00001234);
  write_file("TALVERN.DAT", bytes);
  data_file* file = open_file();
  ASSERT_NE(file, nullptr);
  seek_data(file, 510);
  // Guards the premise: if the seek had already loaded block 1, the read below would not have to
  // load it midway.
  ASSERT_EQ(file->blocks[1], nullptr);
  uint8_t position[4];
  // The result counts bytes, not items: one item of size 4 gives 4, just as 512 items of size 1
  // give 512 in the next test.
  EXPECT_EQ(read_bytes(file, position, 4, 1), 4u);
  EXPECT_EQ(get_le32(position), 0x1234u);
  EXPECT_EQ(tell_data(file), 514u);
  EXPECT_EQ(file->block_index, 1);
  // Position 514 is kept as block 1, offset 2, and tell_data must agree with that pair.
  EXPECT_EQ(file->block_offset, 2);
}

TEST_F(DataFileTest, ARunThatEndsOnABlockBoundaryLeavesTheNextReadCorrect) {
  std::string bytes = counting_bytes(1030);
  write_file("TALVERN.DAT", bytes);
  data_file* file = open_file();
  ASSERT_NE(file, nullptr);
  uint8_t run[512];
  // The run uses up block 0 exactly. The next byte has to come from offset 0 of block 1, not from
  // offset 512 of block 0, which would lie outside the block.
  EXPECT_EQ(read_bytes(file, run, 1, 512), 512u);
  EXPECT_EQ(0, std::memcmp(run, bytes.data(), 512));
  EXPECT_EQ(tell_data(file), 512u);
  EXPECT_EQ(read_byte(file), static_cast<uint8_t>(bytes[512]));
  EXPECT_EQ(read_byte(file), static_cast<uint8_t>(bytes[513]));
  EXPECT_EQ(tell_data(file), 514u);
}

TEST_F(DataFileTest, SeekingPastTheEndStopsAtTheEnd) {
  write_file("TALVERN.DAT", counting_bytes(1000));
  data_file* file = open_file();
  ASSERT_NE(file, nullptr);
  // The end itself, a place past it but inside the tail block's 512 bytes, the start of a block
  // that does not exist, a far one, one above the size limit, and the largest 32-bit value. All
  // must clamp to 1000.
  for (uint32_t position : {1000u, 1010u, 1024u, 5000u, 40000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(seek_data(file, position), 1000u) << position;
    EXPECT_EQ(tell_data(file), 1000u) << position;
    EXPECT_EQ(read_byte(file), END_MARKER) << position;
    EXPECT_EQ(tell_data(file), 1000u) << position;
  }
}

TEST_F(DataFileTest, ReadsAtTheEndGiveTheMarkerOrZeros) {
  write_file("TALVERN.DAT", std::string("\x34\x12\x56", 3));
  data_file* file = open_file();
  ASSERT_NE(file, nullptr);
  // Words are stored low byte first: 34 12 reads as 0x1234.
  EXPECT_EQ(read_word(file), 0x1234);
  EXPECT_EQ(read_word(file), 0x56);  // the missing high byte counts as 0
  // A word read wholly at the end gives 0, whereas read_byte gives END_MARKER there.
  EXPECT_EQ(read_word(file), 0);
  seek_data(file, 1);
  uint8_t run[9];
  // Filled with a value that is neither in the file nor zero, so the zeros checked below must have
  // been written by read_bytes.
  std::memset(run, 0xEE, sizeof run);
  // Only two bytes remain from position 1. The count reports those two, while the other seven
  // places are still cleared.
  EXPECT_EQ(read_bytes(file, run, 1, 9), 2u);
  EXPECT_EQ(run[0], 0x12);
  EXPECT_EQ(run[1], 0x56);
  for (int i = 2; i < 9; ++i) EXPECT_EQ(run[i], 0) << i;
  EXPECT_EQ(tell_data(file), 3u);
}

TEST_F(DataFileTest, TextsEmptyWholeLastAndOverLong) {
  std::string bytes;
  bytes += std::string("\0", 1);                        // empty text at 0
  bytes += std::string("name\0", 5);                    // at 1
  bytes += std::string(2000, 'a') + std::string("\0", 1);  // at 6: too long
  bytes += "Z";
  bytes += "last text";                                 // ends with the file
  write_file("TALVERN.DAT", bytes);
  data_file* file = open_file();
  ASSERT_NE(file, nullptr);
  // An empty text gives null, but its terminator is consumed, so the next read starts at 1.
  EXPECT_EQ(read_text(&prog.data), nullptr);
  char* text = read_text(&prog.data);
  ASSERT_NE(text, nullptr);
  // The text sits in the shared buffer and not in memory of its own, so whoever wants to keep it
  // has to copy it, which is what copy_text is for.
  EXPECT_EQ(text, prog.data.string_buffer);
  EXPECT_STREQ(text, "name");
  text = read_text(&prog.data);
  ASSERT_NE(text, nullptr);
  // The 1024-byte buffer holds 1023 characters and a terminator. The remaining 977 letters and
  // their terminator are skipped, so the position lands on the Z at 2007.
  EXPECT_EQ(std::string(text), std::string(1023, 'a'));
  EXPECT_EQ(read_byte(file), 'Z') << "the rest of a long text is passed over";
  text = read_text(&prog.data);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "last text");
  // The end of the file gives the same null as an empty text; the result alone does not tell them
  // apart.
  EXPECT_EQ(read_text(&prog.data), nullptr);
}

TEST_F(DataFileTest, CopiesAreOwnedAndTakeLengthPlusTwo) {
  // Null is what read_text returns for an empty text; the copy turns it into a real empty string
  // that the caller must free.
  char* empty = copy_text(&prog.data, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  dos_free(mem, empty);
  mem_set_alloc_budget(mem, 5);
  char* copy = copy_text(&prog.data, "abc");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "abc");
  dos_free(mem, copy);
  // Four bytes would hold the letters and one terminator, but the copy asks for 3 + 2 = 5, so it
  // has to fail.
  mem_set_alloc_budget(mem, 4);
  int code = mem_run(mem, [] { copy_text(&prog.data, "abc"); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(mem_console(mem), "\nOut of memory");
}

TEST_F(DataFileTest, OutOfMemoryPutsTheScreenBackFirst) {
  write_file("TALVERN.DAT", std::string("text\0", 5));
  ASSERT_NE(open_file(), nullptr);
  prog.settings.break_state = 1;
  dos_set_break(mem, 0);
  bios_set_cursor(mem, 10, 10);
  // Leaves five visible characters in a non-default colour, so that the blank cell with attribute
  // 7 checked below proves the screen was cleared.
  bios_write_chars(mem, 'X', 0x1F, 5);
  mem_set_alloc_budget(mem, 100);  // the shared 1024-byte buffer cannot be had
  // Opening the file does not allocate the text buffer; the first read_text does, so this is where
  // the budget runs out.
  int code = mem_run(mem, [] { read_text(&prog.data); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(mem_console(mem), "\nOut of memory");
  EXPECT_EQ(mem_cell_at(mem, 10, 10).character, ' ');
  EXPECT_EQ(mem_cell_at(mem, 10, 10).attribute, 7);
  EXPECT_EQ(mem_break_state(mem), 1);
  EXPECT_EQ(mem_flush_count(mem), 1);
}

// ---- Menus ----

class MenuLoadTest : public DataFileTest {
 protected:
  // Filled when the file is built: the place of the main block, of each entry's record,
  // description and target, and the total size.
  built_layout layout;
  // Seeks straight to the main block without reading the header, so the rule that positions inside
  // the header count as the end is not in force here. Returns void because ASSERT_NE needs that in
  // a helper.
  void open_at_main_block(const built_data& data) {
    write_data_file(data, "TALVERN.DAT", &layout);
    ASSERT_NE(open_file(), nullptr);
    seek_data(prog.data.file, layout.main_block);
  }
};

TEST_F(MenuLoadTest, LoadsEveryFieldOfEveryEntry) {
  built_data data = simple_menu(3);
  data.entries[1].user_number = 9;
  data.entries[2].kind = KIND_SUBMENU;
  data.entries[2].submenu = simple_menu(2).entries;
  data.entries[0].name = "";  // an empty name is an empty text, not a missing one
  open_at_main_block(data);
  prog.menus.main_menu = new_menu_record(&prog.data, 3);
  char title[] = "Main";
  prog.menus.main_menu->title = title;
  menu_record* loaded = load_menu(&prog.data, &prog.menus.main_menu);
  EXPECT_EQ(loaded, prog.menus.main_menu);
  ASSERT_EQ(loaded->count, 3);
  EXPECT_EQ(loaded->column, 3);
  // Column and title were set before the load and must survive it. Pointers are compared, so a
  // copied title would fail too.
  EXPECT_EQ(loaded->title, title);
  for (int i = 0; i < 3; ++i) {
    entry_record* entry = loaded->entries[i];
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->name, nullptr);
    EXPECT_EQ(std::string(entry->name), data.entries[i].name);
    // has_submenu carries the stored kind byte as it is, not a plain yes or no.
    EXPECT_EQ(entry->has_submenu, data.entries[i].kind);
    EXPECT_EQ(entry->user_number, data.entries[i].user_number);
    EXPECT_EQ(entry->description_position, layout.entries[i].description);
    EXPECT_EQ(entry->target_position, layout.entries[i].target);
    // Loading keeps only the position of the description; its text is not fetched with the entry.
    EXPECT_EQ(entry->description, nullptr);
  }
  for (int i = 3; i < 6; ++i) EXPECT_EQ(loaded->entries[i], nullptr);

  // The submenu block, through the stored position.
  prog.menus.submenu = new_menu_record(&prog.data, 29);
  prog.menus.submenu->title = loaded->entries[2]->name;
  // target_position has two uses: for a submenu entry it is the position of another entry block,
  // for other entries that of the command text, as read further down.
  seek_data(prog.data.file, loaded->entries[2]->target_position);
  load_menu(&prog.data, &prog.menus.submenu);
  ASSERT_EQ(prog.menus.submenu->count, 2);
  EXPECT_EQ(prog.menus.submenu->column, 29);
  EXPECT_EQ(prog.menus.submenu->title, prog.menus.main_menu->entries[2]->name);
  EXPECT_STREQ(prog.menus.submenu->entries[1]->name, "Entry 2");
  EXPECT_EQ(prog.menus.submenu->entries[1]->target_position, layout.entries[2].submenu[1].target);
  seek_data(prog.data.file, prog.menus.submenu->entries[1]->target_position);
  EXPECT_STREQ(read_text(&prog.data), "command 2");
  seek_data(prog.data.file, prog.menus.main_menu->entries[1]->description_position);
  EXPECT_STREQ(read_text(&prog.data), "Description 2");
}

TEST_F(MenuLoadTest, PollsTheKeyboardOncePerEntryAndKeepsTheKeys) {
  open_at_main_block(simple_menu(4));
  mem_push_text(mem, "ab");
  long polls = mem_key_polls(mem);
  prog.menus.main_menu = new_menu_record(&prog.data, 3);
  load_menu(&prog.data, &prog.menus.main_menu);
  // Four entries, four polls. Polling must not swallow what it finds: both waiting keys are still
  // there afterwards, in the order typed.
  EXPECT_EQ(mem_key_polls(mem) - polls, 4);
  EXPECT_EQ(mem_wait_count(mem), 0);
  EXPECT_EQ(take_key(&prog.screen), 'a');
  EXPECT_EQ(take_key(&prog.screen), 'b');
}

TEST_F(MenuLoadTest, OpeningASubmenuAgainLeavesNothingOfTheFirstLoad) {
  built_data data = simple_menu(1);
  data.entries[0].kind = KIND_SUBMENU;
  data.entries[0].submenu = simple_menu(5).entries;
  open_at_main_block(data);
  prog.menus.main_menu = new_menu_record(&prog.data, 3);
  load_menu(&prog.data, &prog.menus.main_menu);
  prog.menus.submenu = new_menu_record(&prog.data, 29);
  // The first round may allocate things that stay for later loads, so its counts serve as the
  // baseline, and growth in a later round would be a leak.
  long loaded = 0, released = 0;
  for (int round = 0; round < 3; ++round) {
    seek_data(prog.data.file, prog.menus.main_menu->entries[0]->target_position);
    load_menu(&prog.data, &prog.menus.submenu);
    ASSERT_EQ(prog.menus.submenu->count, 5);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(std::string(prog.menus.submenu->entries[i]->name), "Entry " + std::to_string(i + 1)) << round;
    long live_loaded = mem_live_allocations(mem);
    // Frees the names but keeps the entry records: the loop below still reaches through entries[i]
    // and finds a null name there.
    release_entry_texts(&prog.data, prog.menus.submenu);
    long live_released = mem_live_allocations(mem);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(prog.menus.submenu->entries[i]->name, nullptr) << round << " " << i;
    // The five names are the texts of a load; releasing gives them all back.
    EXPECT_EQ(live_loaded - live_released, 5) << round;
    if (round == 0) {
      loaded = live_loaded;
      released = live_released;
    } else {
      EXPECT_EQ(live_loaded, loaded) << round;
      EXPECT_EQ(live_released, released) << round;
    }
  }
}

TEST_F(MenuLoadTest, ACountAbove11ReadsElevenEntries) {
  built_data data = simple_menu(3);
  // One above the limit, both sides of the point where a signed byte turns negative, and the
  // largest byte. With 128 or more taken as signed, the count would pass an upper check as a
  // negative number.
  for (int count : {12, 127, 128, 200, 255}) {
    std::string bytes = build_data(data, &layout);
    // The first byte of an entry block is its count.
    patch_byte(bytes, layout.main_block, static_cast<uint8_t>(count));
    write_file("TALVERN.DAT", bytes);
    release_menu_state(&prog.menus);
    close_data_reader(&prog.data);
    ASSERT_NE(open_file(), nullptr);
    seek_data(prog.data.file, layout.main_block);
    prog.menus.main_menu = new_menu_record(&prog.data, 3);
    load_menu(&prog.data, &prog.menus.main_menu);
    ASSERT_EQ(prog.menus.main_menu->count, MAX_ENTRIES) << count;
    EXPECT_STREQ(prog.menus.main_menu->entries[2]->name, "Entry 3");
    // Only three real entries were written; the other eight are read from whatever follows. Their
    // names may be empty but not null.
    for (int i = 0; i < MAX_ENTRIES; ++i) EXPECT_NE(prog.menus.main_menu->entries[i]->name, nullptr);
    // Index 11 must be a valid slot that stays null, so the entries array needs room for one more
    // than MAX_ENTRIES.
    EXPECT_EQ(prog.menus.main_menu->entries[MAX_ENTRIES], nullptr);
  }
}

TEST_F(MenuLoadTest, AnEntryBlockAtTheEndIsEmpty) {
  open_at_main_block(simple_menu(2));
  // The file size is the end position, where no count byte exists. The load must give an empty
  // menu.
  seek_data(prog.data.file, layout.size);
  prog.menus.main_menu = new_menu_record(&prog.data, 3);
  load_menu(&prog.data, &prog.menus.main_menu);
  EXPECT_EQ(prog.menus.main_menu->count, 0);
  EXPECT_EQ(prog.menus.main_menu->entries[0], nullptr);
}

// Stored positions that lead into the header (0 included) read as the end
// of the file once the header has been read: no text and no entry there.
TEST_F(MenuLoadTest, PositionsIntoTheHeaderReadAsTheEnd) {
  write_data_file(simple_menu(2), "TALVERN.DAT", &layout);
  ASSERT_NE(open_file(), nullptr);
  read_data_file_header(&prog.settings, &prog.data);
  // Reading the header leaves the position on the main block, and from then on smaller positions
  // are refused.
  ASSERT_EQ(tell_data(prog.data.file), layout.main_block);
  for (uint32_t position : {0u, 1u, 60u, layout.main_block - 1}) {
    // Refused positions do not stay put or fail; they move to the end of the file, and seek_data
    // returns its size.
    EXPECT_EQ(seek_data(prog.data.file, position), layout.size) << position;
    EXPECT_EQ(read_text(&prog.data), nullptr) << position;
    seek_data(prog.data.file, position);
    prog.menus.submenu = new_menu_record(&prog.data, 29);
    load_menu(&prog.data, &prog.menus.submenu);
    EXPECT_EQ(prog.menus.submenu->count, 0) << position;
    free_menu_record(&prog.data, prog.menus.submenu);
    prog.menus.submenu = nullptr;
  }
  // The main block itself is the first position still allowed, and its count byte is the 2 from
  // simple_menu(2).
  seek_data(prog.data.file, layout.main_block);
  EXPECT_EQ(read_byte(prog.data.file), 2);
}

// Every cut of a well-formed file, and files of random bytes: reading the
// header, the main menu, every description, submit text and submenu never
// crashes, reads outside the image or keeps more than 11 entries.
void read_everything() {
  read_data_file_header(&prog.settings, &prog.data);
  prog.menus.main_menu = new_menu_record(&prog.data, 3);
  load_menu(&prog.data, &prog.menus.main_menu);
  prog.menus.submenu = new_menu_record(&prog.data, 29);
  for (int i = 0; i < prog.menus.main_menu->count; ++i) {
    entry_record* entry = prog.menus.main_menu->entries[i];
    seek_data(prog.data.file, entry->description_position);
    char* text = read_text(&prog.data);
    if (text) {
      ASSERT_LT(std::strlen(text), static_cast<size_t>(TEXT_BUFFER_SIZE));
    }
    // Every target is loaded as an entry block, whatever has_submenu says, so command texts and
    // stray positions are also tried as menus.
    seek_data(prog.data.file, entry->target_position);
    // On the first pass the submenu has no entries yet, so releasing has to cope with an empty
    // record.
    release_entry_texts(&prog.data, prog.menus.submenu);
    load_menu(&prog.data, &prog.menus.submenu);
    ASSERT_LE(prog.menus.submenu->count, MAX_ENTRIES);
    ASSERT_GE(prog.menus.submenu->count, 0);
  }
  // Runs the idle work until it reports that nothing is left; work that never finished would hang
  // the test here.
  while (idle_step(&prog.menus)) {
  }
}

TEST_F(MenuLoadTest, EveryCutOfAFileReadsSafely) {
  built_data data = simple_menu(4);
  data.entries[1].kind = KIND_SUBMENU;
  data.entries[1].submenu = simple_menu(3).entries;
  std::string bytes = build_data(data, &layout);
  // Starts with an empty file, which must still open, and stops one byte short of the whole.
  for (size_t length = 0; length < bytes.size(); ++length) {
    reset_menu_program();
    write_file("TALVERN.DAT", bytes.substr(0, length));
    ASSERT_NE(open_file(), nullptr);
    int code = mem_run(mem, read_everything);
    // This code means that the function came back by itself; an exit with a message, such as out
    // of memory, would give another one.
    ASSERT_EQ(code, MEM_RUN_RETURNED) << length;
    // A cut may lose entries but not invent them: the count cannot exceed the four that were
    // written.
    ASSERT_LE(prog.menus.main_menu->count, 4) << length;
  }
}

TEST_F(MenuLoadTest, RandomFilesReadSafely) {
  // The fixed seed gives the same files on each run, so a failing round can be repeated.
  std::mt19937 random(1234);
  for (int round = 0; round < 200; ++round) {
    reset_menu_program();
    size_t size = random() % 3000;
    std::string bytes(size, '\0');
    // About a quarter of the bytes are forced to 0, which ends texts after a few characters. With
    // plain random bytes a zero would come only about once in 256, and few separate texts would
    // fit into 3000 bytes.
    for (char& c : bytes) c = static_cast<char>(random() % 4 == 0 ? 0 : random());
    write_file("TALVERN.DAT", bytes);
    ASSERT_NE(open_file(), nullptr);
    int code = mem_run(mem, read_everything);
    ASSERT_EQ(code, MEM_RUN_RETURNED) << round;
    ASSERT_LE(prog.menus.main_menu->count, MAX_ENTRIES);
  }
}

TEST_F(MenuLoadTest, TextsWithoutTerminatorEndAtTheEndOfTheFile) {
  built_data data = simple_menu(1);
  std::string bytes = build_data(data, &layout);
  // Cut right inside the first entry's name: the name runs to the end.
  bytes.resize(layout.entries[0].record + 3);
  write_file("TALVERN.DAT", bytes);
  ASSERT_NE(open_file(), nullptr);
  read_data_file_header(&prog.settings, &prog.data);
  prog.menus.main_menu = new_menu_record(&prog.data, 3);
  load_menu(&prog.data, &prog.menus.main_menu);
  ASSERT_EQ(prog.menus.main_menu->count, 1);
  EXPECT_STREQ(prog.menus.main_menu->entries[0]->name, "Ent");
  EXPECT_EQ(prog.menus.main_menu->entries[0]->has_submenu, 0);
  // The fields behind the cut name read as 0. Position 0 lies in the header, so once the header
  // has been read, following it gives no text.
  EXPECT_EQ(prog.menus.main_menu->entries[0]->description_position, 0u);
}

}  // namespace
