#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fills the Japanese of translations/kestrin_ja.ts from tables of pairs.

A table is any text file holding pairs of C++ string literals,
{"English", "日本語"}, as a table of tr() texts in a source file does
(adjacent literals join, as in C++). Each message of the .ts whose source
text is a pair's English gets the pair's Japanese, in whatever context it
is, unless it already has a finished translation (--replace replaces those
too). Run lupdate first (cmake --build build --target update_translations)
so that the .ts lists every text the sources have.

Usage: scripts/japanese-to-ts.py [--replace] TABLE... [--ts FILE]
"""
import argparse
import ast
import html
import re
import sys

LITERAL = r'"(?:[^"\\\n]|\\.)*"'
JOINED = rf'{LITERAL}(?:\s*{LITERAL})*'
PAIR = re.compile(rf'\{{\s*({JOINED})\s*,\s*({JOINED})\s*\}}')


def decode(joined):
    """The text of adjacent C++ string literals."""
    return ''.join(ast.literal_eval(lit) for lit in re.findall(LITERAL, joined))


def read_pairs(paths):
    pairs = {}
    for path in paths:
        with open(path, encoding='utf-8') as f:
            for english, japanese in PAIR.findall(f.read()):
                pairs[decode(english)] = decode(japanese)
    return pairs


MESSAGE = re.compile(r'(<message[^>]*>)(.*?)(</message>)', re.S)
SOURCE = re.compile(r'<source>(.*?)</source>', re.S)
TRANSLATION = re.compile(r'<translation[^>]*?(?:/>|>.*?</translation>)', re.S)


def escape(text):
    return html.escape(text, quote=False).replace('"', '&quot;').replace("'", '&apos;')


def fill(ts, pairs, replace):
    filled = 0

    def one(match):
        nonlocal filled
        head, body, tail = match.groups()
        source = SOURCE.search(body)
        translation = TRANSLATION.search(body)
        if not source or not translation:
            return match.group(0)
        english = html.unescape(source.group(1))
        finished = 'type="unfinished"' not in translation.group(0) and \
            'type="vanished"' not in translation.group(0) and \
            'type="obsolete"' not in translation.group(0)
        if english not in pairs or (finished and not replace):
            return match.group(0)
        text = escape(pairs[english])
        if 'numerus="yes"' in head:
            new = f'<translation>\n            <numerusform>{text}</numerusform>\n        </translation>'
        else:
            new = f'<translation>{text}</translation>'
        filled += 1
        return head + body[:translation.start()] + new + body[translation.end():] + tail

    return MESSAGE.sub(one, ts), filled


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('tables', nargs='+')
    parser.add_argument('--ts', default='translations/kestrin_ja.ts')
    parser.add_argument('--replace', action='store_true')
    args = parser.parse_args()
    pairs = read_pairs(args.tables)
    with open(args.ts, encoding='utf-8') as f:
        ts = f.read()
    ts, filled = fill(ts, pairs, args.replace)
    with open(args.ts, 'w', encoding='utf-8') as f:
        f.write(ts)
    missing = len(re.findall(r'type="unfinished"', ts))
    print(f'{args.ts}: {filled} filled from {len(pairs)} pairs; {missing} still unfinished')


if __name__ == '__main__':
    sys.exit(main())
