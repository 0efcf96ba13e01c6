#!/usr/bin/env python3
"""Writes the seed inputs of the menu program's fuzz harness into seeds/.

Each seed is the harness's 13-byte prefix (switches, start number, clock,
date, country, memory budget or batch files on /dev/full, clock moves and
where the data file stands, data length), a menu data file
and a key script (see talvern_fuzz.cpp). The data files are laid out here
region by region as the menu compiler lays them out; with the compiled
example menu (a TALVERN.DAT made by dreskal from examples/TALVERN.TXT) given
as the first argument, seeds on it are written too.

    tests/fuzz_menu/make_seeds.py [compiled-example/TALVERN.DAT]
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "seeds")

# The data file codec's values (common/data_codec.h); the unit test
# DataCodecTest.SeedScriptAgreesWithTheCodec checks that they agree.
TEXT1 = b"Do not try to edit this file with a Word Processor!"
TEXT2 = b"See instructions and edit   TALVERN.TXT\x1a"
DEFAULT_ATTRIBUTES = bytes([0x03, 0x0E, 0x2F, 0x1F, 0x20, 0x10, 0x0E, 0x00, 0x0E])
NO_DATE_GROUP = bytes([0, 0, 3, 3, 3])
PROMPT_MARK, ANSWER_MARK, PROMPT_END = 0xFC, 0xF4, 0x80

# Keys of the script.
BATCH = b"\xf0"
UP, LEFT, RIGHT, DOWN = b"\xe0", b"\xe1", b"\xe2", b"\xe3"
ENTER, ESC, BACKSPACE, CTRL_X = b"\r", b"\x1b", b"\x08", b"\x18"


def entry(name, description, submit=None, submenu=None, user=0):
    return {"name": name, "description": description, "submit": submit,
            "submenu": submenu, "user": user}


def build(entries, cursor_text=b"Use\x82the arrows\nand Enter", title=b"Seed Menu",
          version=b"Version %", main_title=b"Main Menu", flags=0,
          date_group=NO_DATE_GROUP, attributes=DEFAULT_ATTRIBUTES):
    """The data file bytes and a dict of field positions for spoiling."""
    out = bytearray()
    layout = {"entries": []}

    def text(t):
        out.extend(t)
        out.append(0)

    for t in (TEXT1, TEXT2, cursor_text, title, version, main_title):
        text(t)
    layout["flags"] = len(out)
    out.append(flags)
    out.extend(date_group)
    layout["file_units"] = len(out)
    out.extend(b"\0\0")
    out.extend(attributes)

    fixups = []  # (field position, entry, "description" | "target")

    def block(items, first_description):
        start = len(out)
        out.append(len(items))
        records = []
        for e in items:
            record = {"record": len(out)}
            text(e["name"])
            record["kind"] = len(out)
            out.append(1 if e["submenu"] is not None else 0)
            out.append(e["user"])
            record["description"] = len(out)
            out.extend(b"\0\0\0\0")
            record["target"] = len(out)
            out.extend(b"\0\0\0\0")
            records.append(record)
        out.append(0)
        if items and first_description:
            struct.pack_into("<I", out, records[0]["description"], len(out))
            text(items[0]["description"])
            items[0]["_described"] = True
        return start, records

    layout["main"], main_records = block(entries, True)
    sub_records = []
    for e, r in zip(entries, main_records):
        if e["submenu"] is not None:
            position, records = block(e["submenu"], True)
            if e["submenu"]:
                struct.pack_into("<I", out, r["target"], position)
            sub_records.append((e["submenu"], records))
        r["sub"] = sub_records[-1][1] if e["submenu"] is not None else []
        layout["entries"].append(r)
    out.extend(b"\0\0\0")

    def texts(items, records):
        for e, r in zip(items, records):
            if not e.get("_described"):
                struct.pack_into("<I", out, r["description"], len(out))
                text(e["description"])
            if e["submenu"] is None and e["submit"] is not None:
                struct.pack_into("<I", out, r["target"], len(out))
                text(e["submit"])

    texts(entries, main_records)
    for items, records in sub_records:
        texts(items, records)
    struct.pack_into("<H", out, layout["file_units"], (len(out) // 128) & 0xFFFF)
    return out, layout


def seed(data, keys=b"", switches=0, start=0, clock=(9, 5, 0), date=(3, 6, 6),
         country=0, budget=0, moves=0):
    prefix = bytes([switches, start, clock[0], clock[1], clock[2], date[0] - 1,
                    date[1] - 1, date[2], country, budget, moves])
    return prefix + struct.pack("<H", len(data)) + bytes(data) + bytes(keys)


def prompt(slot, text):
    return bytes([PROMPT_MARK, ord("0") + slot]) + text + bytes([PROMPT_END])


def answer(slot):
    return bytes([ANSWER_MARK, ord("0") + slot])


def sample_menu():
    files = [
        entry(b"List", b"Lists\x82the files\n\x80\x80of the directory", b"ls -l"),
        entry(b"Copy a file", b"Copies one file",
              b"cp " + prompt(1, b"From? ") + b" " + prompt(2, b"To? ") + b"\necho " +
              answer(1) + b" " + answer(2) + b"\xff"),
        entry(b"Find", b"Finds a file by name", b"find . -name " + prompt(0, b"Name? ")),
    ]
    return [
        entry(b"Files", b"Commands for files\nin the directory", submenu=files, user=1),
        entry(b"Date", b"Shows the date", b"date\n  cal"),
        entry(b"Greet", b"Says hello\x1bx\x83you", b"echo hello"),
        entry(b"Empty", b"", b""),
        entry(b"Shell", b"A\nshell\nof\nmany\nlines\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14",
              b"sh"),
    ]


def main():
    os.makedirs(SEEDS, exist_ok=True)
    seeds = {}

    simple = [entry(b"Entry %d" % i, b"Description %d" % i, b"command %d" % i)
              for i in range(1, 4)]
    data, _ = build(simple)
    seeds["simple_down_enter"] = seed(data, BATCH + DOWN + ENTER)
    seeds["simple_escape"] = seed(data, b"x" + BATCH + DOWN + DOWN + UP + BATCH + ESC)
    # Keys typed during start-up: when the keys read before the throwing
    # away starts have no character code (F1), the first such key read by
    # it ends it, and the Enter typed after them chooses entry 1.
    seeds["startup_function_key"] = seed(data, b"\xe8" * 30 + ENTER)

    data, layout = build(sample_menu(), flags=0x81, date_group=b":/\x01\x00\x02")
    seeds["submenu_prompts"] = seed(
        data, BATCH + ENTER + BATCH + DOWN + ENTER + BATCH + b"src" + BACKSPACE + b"c" + ENTER +
        BATCH + b"dst" + ENTER)
    seeds["submenu_escape_prompt"] = seed(
        data, BATCH + RIGHT + BATCH + DOWN + DOWN + b"\x04" + BATCH + b"abc" + CTRL_X + ESC +
        BATCH + LEFT + BATCH + b"s" + b"g" + DOWN + DOWN + DOWN + UP + BATCH + ESC,
        switches=0x04, moves=0x03)
    seeds["start_number_two"] = seed(data, BATCH + BATCH, switches=0x0B, start=2,
                                     clock=(23, 59, 58), moves=0x0A)
    seeds["start_number_prompt_mono"] = seed(
        data, b"\r\r" + BATCH + b"q" + ENTER, switches=0x20 | 0x08, start=1)
    seeds["letters_wrap"] = seed(
        data, BATCH + b"sdgefs" + b"\xe4\xe5\xe6\xe7\xe8" + BATCH + b"e\xe9", switches=0x40,
        country=0x1F, clock=(0, 0, 0))

    # A data file cut short inside the main menu's entry block.
    whole, layout = build(sample_menu())
    cut = whole[:layout["entries"][1]["record"] + 5]
    seeds["truncated_block"] = seed(cut, BATCH + DOWN + DOWN + ENTER + BATCH + ESC)
    seeds["truncated_header"] = seed(whole[:60], BATCH + ENTER + BATCH + ESC)

    # Positions that lead nowhere: past the end, into the header, to 0.
    bad = bytearray(whole)
    struct.pack_into("<I", bad, layout["entries"][1]["description"], 0x7FFF0000)
    struct.pack_into("<I", bad, layout["entries"][1]["target"], 5)
    struct.pack_into("<I", bad, layout["entries"][2]["description"], 0)
    struct.pack_into("<I", bad, layout["entries"][0]["target"], len(bad) - 1)
    seeds["bad_positions"] = seed(bad, BATCH + DOWN + ENTER + BATCH + UP + ENTER + BATCH +
                                  DOWN + DOWN + ENTER + BATCH + ESC)

    # A main menu that claims 200 entries, and a submenu entry inside a submenu.
    many = bytearray(whole)
    many[layout["main"]] = 200
    seeds["count_200"] = seed(many, BATCH + DOWN * 12 + ENTER + BATCH + ESC)
    nested = bytearray(whole)
    nested[layout["entries"][0]["sub"][0]["kind"]] = 1
    seeds["nested_submenu"] = seed(nested, BATCH + ENTER + BATCH + ENTER + BATCH + LEFT + ESC)

    # ESC pairs and runs in names, a name longer than its field, a line
    # feed in a name and in the help line.
    odd = sample_menu()
    odd[2]["name"] = b"Greet \x1b[1mbold\x1b[0m"
    odd[3]["name"] = b"A name longer than twenty"
    odd[4]["name"] = b"Sh\x85ell\nx"
    data, _ = build(odd, cursor_text=b"Help\x1bX\x80\x80text\rline\n2\n3\n4\n5")
    seeds["odd_names"] = seed(data, BATCH + DOWN + DOWN + DOWN + DOWN + BATCH + UP + b"g" + BATCH +
                              ENTER + BATCH + ESC, switches=0x04)

    # A description line of 22 columns with two ESC pairs: the pairs do not
    # count against the width, so the line takes 26 cells and its last
    # reaches the right border (the compiler writes such lines as well).
    data, _ = build([entry(b"Entry", b"abc\x1bXdefghijklmnopqrstu\x1bYv", b"echo hi")])
    seeds["esc_pairs_over_border"] = seed(data, BATCH + DOWN)

    # An empty main menu.
    data, _ = build([])
    seeds["empty_menu"] = seed(data, BATCH + ENTER + DOWN + b"a" + BATCH + ESC, start=1)

    # Little memory, a missing data file, a file over the limit, a batch
    # file that cannot be created.
    seeds["small_budget"] = seed(whole, BATCH + ENTER + BATCH + ESC, budget=0x80 | 0x30)
    seeds["no_data_file"] = seed(whole, BATCH + ESC, country=0x80)
    seeds["too_large"] = seed(whole, BATCH + ESC, moves=0x20)
    seeds["largest_file"] = seed(whole, BATCH + DOWN + ENTER, moves=0x10)
    seeds["batch_blocked"] = seed(whole, BATCH + DOWN + ENTER, country=0x20)
    seeds["batch_write_fails"] = seed(whole, BATCH + DOWN + ENTER, budget=0x01)
    seeds["batch_two_write_fails"] = seed(whole, BATCH + DOWN + ENTER, switches=0x08, budget=0x02)
    seeds["data_on_path"] = seed(whole, BATCH + DOWN + DOWN + ENTER, moves=0x80)

    if len(sys.argv) > 1:
        with open(sys.argv[1], "rb") as f:
            example = f.read()
        seeds["example_submit"] = seed(example, BATCH + DOWN + ENTER + BATCH + ENTER)
        seeds["example_walk"] = seed(
            example, BATCH + ENTER + BATCH + DOWN + DOWN + UP + b"\x05" + BATCH + LEFT + DOWN +
            BATCH + b"g" + b"s" + BATCH + ESC, moves=0x05)
        seeds["example_truncated"] = seed(example[:len(example) // 2],
                                          BATCH + DOWN + DOWN + DOWN + ENTER + BATCH + ESC)

    for name, content in sorted(seeds.items()):
        with open(os.path.join(SEEDS, name), "wb") as f:
            f.write(content)
    print("wrote %d seeds to %s" % (len(seeds), SEEDS))


if __name__ == "__main__":
    main()
