#!/usr/bin/env python3
"""Turns ploskvin-prep's message catalogs into C++ at build time.

    po_catalog.py OUT_HPP OUT_CPP LANGUAGE=FILE.mo ...

Each FILE.mo is what gettext's msgfmt made of a catalog in the .po format (msgfmt checks
the catalog first). A message that depends on a count has its plural forms (msgid_plural,
msgstr[0], msgstr[1], ...): they are kept in one text, each form ended by a NUL byte, and
the catalog's Plural-Forms expression becomes the C++ function that picks the form. The first language is the one whose ids make the list of messages;
every other catalog must translate exactly those ids, each with the same placeholders
({name}), or the build stops here naming what is missing. A message id becomes a name
of the enum `Message`: letters, digits and underscores, the dots and dashes of the id
written as underscores.
"""
import re
import struct
import sys

PLACEHOLDER = re.compile(r"\{([a-z_]+)\}")


def read_mo(path):
    """The id-to-text pairs of a compiled catalog (GNU .mo: a header of seven 32-bit
    words, then two tables of (length, offset) pairs for the ids and their texts)."""
    with open(path, "rb") as f:
        data = f.read()
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">"
    _, _, count, ids_at, texts_at = struct.unpack(order + "5I", data[:20])
    pairs = {}
    header = ""
    for k in range(count):
        id_length, id_offset = struct.unpack(order + "2I", data[ids_at + 8 * k:ids_at + 8 * k + 8])
        text_length, text_offset = struct.unpack(order + "2I", data[texts_at + 8 * k:texts_at + 8 * k + 8])
        message_id = data[id_offset:id_offset + id_length].decode("utf-8")
        text = data[text_offset:text_offset + text_length].decode("utf-8")
        if message_id == "":
            header = text  # the catalog's own header
            continue
        singular, _, plural = message_id.partition("\0")
        pairs[singular] = text + "\0" if plural else text
    return pairs, plural_expression(header)


def plural_expression(header):
    """The C expression of the catalog's Plural-Forms (n = the count), "0" without one."""
    match = re.search(r"^Plural-Forms:.*plural=([^;\n]*);?", header, re.MULTILINE)
    expression = match.group(1).strip() if match else "0"
    if not re.fullmatch(r"[n0-9%=!<>&|?:() ]+", expression):
        sys.exit(f"Plural-Forms expression not understood: {expression}")
    return expression


def cpp_string(text):
    """A C++ string view of the UTF-8 bytes of `text`, NUL bytes included (escapes only where
    needed)."""
    out = []
    for byte in text.encode("utf-8"):
        c = chr(byte)
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "\n":
            out.append("\\n")
        elif 0x20 <= byte < 0x7F:
            out.append(c)
        else:
            out.append('\\x%02X""' % byte)  # the literal is closed so no hex digit follows
    return 'std::string_view("' + "".join(out) + '", ' + str(len(text.encode("utf-8"))) + ")"


def main():
    out_hpp, out_cpp = sys.argv[1], sys.argv[2]
    languages = []
    for argument in sys.argv[3:]:
        name, path = argument.split("=", 1)
        catalog, plural = read_mo(path)
        languages.append((name, catalog, plural))
    first_name, first, _ = languages[0]
    ids = sorted(first)
    faults = []
    for name, catalog, _ in languages:
        for message_id in ids:
            text = catalog.get(message_id, "")
            if text == "":
                faults.append(f"{name}: no text for '{message_id}'")
            elif set(PLACEHOLDER.findall(text)) != set(PLACEHOLDER.findall(first[message_id])):
                faults.append(f"{name}: '{message_id}' has other placeholders than in {first_name}")
            elif text.endswith("\0") != first[message_id].endswith("\0"):
                faults.append(f"{name}: '{message_id}' has plural forms in one catalog only")
        for message_id in sorted(set(catalog) - set(first)):
            faults.append(f"{name}: '{message_id}' is not a message of {first_name}")
    if faults:
        sys.exit("message catalogs do not agree:\n  " + "\n  ".join(faults))

    names = [re.sub(r"[.\-]", "_", message_id) for message_id in ids]
    with open(out_hpp, "w", encoding="utf-8") as f:
        f.write("// Made by tools/po_catalog.py from the message catalogs; not to be edited.\n")
        f.write("#pragma once\n\n#include <cstddef>\n#include <cstdint>\n#include <string_view>\n\n")
        f.write("namespace ploskvin::prep {\n\n")
        f.write("enum class Message : unsigned short {\n")
        for name in names:
            f.write(f"    {name},\n")
        f.write("};\n\n")
        f.write(f"inline constexpr std::size_t message_count = {len(ids)};\n")
        f.write(f"inline constexpr std::size_t language_count = {len(languages)};\n\n")
        f.write("// The texts of every language, in the order of the catalogs given to the build.\n")
        f.write("extern const std::string_view message_texts[language_count][message_count];\n")
        f.write("// The catalog's id of each message.\n")
        f.write("extern const std::string_view message_ids[message_count];\n")
        f.write("// Which plural form of a message a count takes, by the catalog's Plural-Forms.\n")
        f.write("std::size_t plural_form(std::size_t language, std::uint64_t n);\n\n")
        f.write("}  // namespace ploskvin::prep\n")
    with open(out_cpp, "w", encoding="utf-8") as f:
        f.write("// Made by tools/po_catalog.py from the message catalogs; not to be edited.\n")
        f.write('#include "message_catalog.hpp"\n\n')
        f.write("namespace ploskvin::prep {\n\n")
        f.write("const std::string_view message_texts[language_count][message_count] = {\n")
        for name, catalog, _ in languages:
            f.write(f"    {{  // {name}\n")
            for message_id in ids:
                f.write(f"        {cpp_string(catalog[message_id])},\n")
            f.write("    },\n")
        f.write("};\n\n")
        f.write("const std::string_view message_ids[message_count] = {\n")
        for message_id in ids:
            f.write(f"    {cpp_string(message_id)},\n")
        f.write("};\n\n")
        f.write("std::size_t plural_form(std::size_t language, std::uint64_t n) {\n")
        f.write("    (void)n;  // a language of one form does not look at it\n")
        for k, (name, _, plural) in enumerate(languages):
            f.write(f"    if (language == {k}) return static_cast<std::size_t>({plural});  // {name}\n")
        f.write("    return 0;\n}\n\n}  // namespace ploskvin::prep\n")


if __name__ == "__main__":
    main()
