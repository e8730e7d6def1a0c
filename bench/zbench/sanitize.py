"""Turns one header into text that zpp and cpp read the same way.

Each thing below is something one of the tools would read in a way of its
own; it is replaced by a blank (so that no new '/*' or '*/' can form where it
stood), except where noted:
  - CR before LF is removed (zpp reads CR LF as LF);
  - bytes outside printable ASCII, tab and LF (Ctrl-Z, NUL, form feed,
    UTF-8): zpp ends a file at Ctrl-Z and reads high bytes as delimiters,
    cpp accepts UTF-8 in identifiers;
  - every '$': a directive marker for zpp, an identifier character for cpp;
  - lines whose first non-blank is '#' or '%:', with their continuation
    lines, are removed: directives for cpp;
  - the backslash of each line splice is removed, and every other backslash
    outside literals (comments included) is blanked: cpp splices lines, zpp
    glues the next byte to the token;
  - the R of raw string prefixes (R"(...)") is removed: cpp reads raw
    strings, zpp knows only plain literals;
  - '//' comments are removed: cpp drops them, zpp scans their words as code;
  - a quote that opens no literal closed on its own line: cpp ends such a
    literal at the line's end, zpp keeps it open;
  - a slash right after a comment opener ('/*/' is closed at once by zpp);
  - pp-numbers holding an identifier after '.', '+' or '-' (1.f, 1e+x): one
    number for cpp, a number and a name for zpp;
  - names cpp expands or rejects by itself (__FILE__, _Pragma, __has_include,
    defined, ...).
A file that ends inside a comment is dropped whole.
"""
import re

# Bytes kept: tab, LF and printable ASCII except '$'; the others become blanks.
_KEEP = bytes([9, 10]) + bytes(b for b in range(0x20, 0x7F) if b != ord("$"))
_BLANK_OTHERS = bytes(b if b in _KEEP else 0x20 for b in range(256))

_DIRECTIVE_LINE = re.compile(rb"(?m)^[ \t]*(?:#|%:)(?:\\\n|[^\n])*\n?")
_LINE_SPLICE = re.compile(rb"\\+\n")

# Names that cpp handles itself even with -undef -nostdinc.
CPP_OWN_NAMES = frozenset(
    n.encode()
    for n in """__FILE__ __LINE__ __DATE__ __TIME__ __COUNTER__ __INCLUDE_LEVEL__
    __BASE_FILE__ __TIMESTAMP__ __FILE_NAME__ __STDC__ __STDC_VERSION__
    __STDC_HOSTED__ __STDC_UTF_16__ __STDC_UTF_32__ _Pragma __VA_ARGS__
    __VA_OPT__ defined""".split()
)
_CPP_OWN = b"|".join(sorted(CPP_OWN_NAMES)) + rb"|__has_\w*"

# One left-to-right pass; the first alternative that matches at a position wins.
_LEXEME = re.compile(
    rb"(?P<comment>/\*.*?\*/)"
    rb"|(?P<open_comment>/\*)"
    rb"|(?P<line_comment>//[^\n]*)"
    rb"|(?<!\w)(?P<raw_prefix>(?:L|u8|u|U)?)R(?=\")"
    rb"|(?P<literal>\"(?:[^\"\\\n]|\\.)*\"|'(?:[^'\\\n]|\\.)*')"
    rb"|(?P<drop>[\"'\\]"
    rb"|(?<![\w.])\.?[0-9](?:[eEpP][+-]|[\w.])*?[.+-][A-Za-z_](?:[eEpP][+-]|[\w.])*"
    rb"|(?<!\w)(?:" + _CPP_OWN + rb")(?!\w))",
    re.DOTALL,
)

_LITERAL_OR_COMMENT = re.compile(
    rb"/\*.*?\*/|\"(?:[^\"\\\n]|\\.)*\"|'(?:[^'\\\n]|\\.)*'", re.DOTALL
)
# pp-numbers first, so that the letters inside a number are not taken for names.
_WORD = re.compile(rb"\.?[0-9](?:[eEpP][+-]|[\w.])*|[A-Za-z_]\w*")


class _Unclosed(Exception):
    pass


def _replace(match):
    kind = match.lastgroup
    text = match.group()
    if kind == "comment":
        body = text[2:].replace(b"\\", b" ")
        return b"/*" + (b" " + body[1:] if body.startswith(b"/") else body)
    if kind == "open_comment":
        raise _Unclosed
    if kind == "literal":
        return text
    if kind == "raw_prefix":
        return match.group("raw_prefix")
    if kind == "line_comment":
        return b""
    return b" "  # something one tool would read in a way of its own


def clean(raw):
    """Returns the cleaned text of one header, or None if the file is dropped."""
    text = raw.replace(b"\r\n", b"\n").translate(_BLANK_OTHERS)
    text = _DIRECTIVE_LINE.sub(b"", text)
    text = _LINE_SPLICE.sub(b"\n", text)
    try:
        text = _LEXEME.sub(_replace, text)
    except _Unclosed:
        return None
    if text and not text.endswith(b"\n"):
        text += b"\n"
    return text


def code_words(text):
    """The identifiers (and pp-numbers) of cleaned text outside comments and literals."""
    return _WORD.findall(_LITERAL_OR_COMMENT.sub(b" ", text))
