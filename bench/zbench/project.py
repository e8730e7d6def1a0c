"""Makes the project workload: a tree of small sources sharing one header.

The sources are cut from a corpus body at line ends outside comments (no
literal spans a line in the cleaned text), each about PIECE_BYTES long,
and each starts with an include of defs.h, which holds K definitions of
the K most frequent code names of all the pieces. zpp's tree has
'$include "defs.h"' and '$define' lines, cpp's '#include' and '#define'.
The check counts values in all outputs together, as check.py does for one.
"""
import bisect
import collections
import os
import re
import shutil

from . import check, corpus, sanitize

PIECE_BYTES = 5000
_COMMENT = re.compile(rb"/\*.*?\*/", re.DOTALL)


def _cut_points(text, count):
    """Offsets that cut text into count pieces of about PIECE_BYTES, each
    cut just after an LF that is outside every comment."""
    comments = [(m.start(), m.end()) for m in _COMMENT.finditer(text)]
    starts = [s for s, _ in comments]
    cuts, position = [0], 0
    while len(cuts) <= count:
        at = text.find(b"\n", position + PIECE_BYTES - 1)
        while at >= 0:
            i = bisect.bisect_right(starts, at) - 1
            if i < 0 or comments[i][1] <= at:
                break  # outside the comment that starts before it
            at = text.find(b"\n", comments[i][1])
        if at < 0:
            raise RuntimeError("the corpus body is too short for the project")
        position = at + 1
        cuts.append(position)
    return cuts


def _body_text(body_path, count):
    with open(body_path, "rb") as f:
        text = f.read()
    needed = 2 * count * PIECE_BYTES  # enough for the cuts to find line ends
    while len(text) < needed:
        text += text
    return text


def make(workdir, body_path, count, k, log=print):
    """Writes the two trees under workdir/project; returns their description."""
    root = os.path.join(workdir, "project")
    shutil.rmtree(root, ignore_errors=True)
    trees = {"zpp": os.path.join(root, "zpp"), "cpp": os.path.join(root, "cpp")}
    for tree in trees.values():
        os.makedirs(tree)
    text = _body_text(body_path, count)
    cuts = _cut_points(text, count)
    pieces = [text[a:b] for a, b in zip(cuts, cuts[1:])]
    joined = b"".join(pieces)
    counts = collections.Counter(sanitize.code_words(joined))
    prefix = next((p for p in (b"Zq", b"Zx", b"Qz", b"Zz")
                   if not re.search(rb"(?<!\w)" + p + rb"[0-9]+(?!\w)", joined)), None)
    if prefix is None:
        raise RuntimeError("every value prefix occurs in the project text")
    top = corpus.top_names(counts, k, prefix)
    defines = [(name, prefix + str(i + 1).encode()) for i, (name, _) in enumerate(top)]
    names = [f"{i:04d}.c" for i in range(count)]
    for marker, tree in ((b"$", trees["zpp"]), (b"#", trees["cpp"])):
        with open(os.path.join(tree, "defs.h"), "wb") as f:
            f.write(b"".join(marker + b"define " + n + b" " + v + b"\n" for n, v in defines))
        for name, piece in zip(names, pieces):
            with open(os.path.join(tree, name), "wb") as f:
                f.write(marker + b'include "defs.h"\n' + piece)
    with open(os.path.join(trees["zpp"], "sources.list"), "wb") as f:
        f.write(b"".join(n.encode() + b"\0" for n in names))
    with open(os.path.join(trees["cpp"], "sources.list"), "wb") as f:
        f.write(b"".join(n.encode() + b"\0" + n[:-1].encode() + b"i\0" for n in names))
    log(f"project: {count} sources of {len(joined) / count:.0f} bytes on average, K={k}")
    return {
        "trees": trees, "names": names, "k": k, "value_prefix": prefix.decode(),
        "source_bytes": sum(os.path.getsize(os.path.join(trees["zpp"], n)) for n in names),
        "defs_bytes": os.path.getsize(os.path.join(trees["zpp"], "defs.h")),
        "macros": [[n.decode(), v.decode(), c] for (n, v), (_, c) in zip(defines, top)],
        "text": joined,
    }


def outputs(project, tree, suffix):
    """The output paths of a tree, one per source, in source order."""
    return [os.path.join(project["trees"][tree], n[:-1] + suffix) for n in project["names"]]


def remove_outputs(project):
    for tree, suffix in (("zpp", "p"), ("cpp", "i")):
        for path in outputs(project, tree, suffix):
            if os.path.exists(path):
                os.unlink(path)


def _joined_outputs(paths):
    parts = []
    for path in paths:
        if not os.path.exists(path):
            return None, f"no output {os.path.basename(path)}"
        with open(path, "rb") as f:
            parts.append(f.read())
    return parts, None


def check_zpp(project):
    """zpp's outputs: CR LF lines, a blank line for the include, every name replaced in code."""
    parts, problem = _joined_outputs(outputs(project, "zpp", "p"))
    if problem:
        return problem
    if any(not p.startswith(b"\r\n") for p in parts):
        return "an output does not start with the include's blank line"
    data = b"".join(p[2:] for p in parts)
    if data.count(b"\n") != data.count(b"\r\n"):
        return "output lines do not all end in CR LF"
    data = data.replace(b"\r\n", b"\n")
    return check.values_and_names(project, project["text"], data)


def check_cpp(project):
    parts, problem = _joined_outputs(outputs(project, "cpp", "i"))
    return problem or check.compare_values(project, b"".join(parts))


def check_floor(project):
    """The copy floor's outputs: each source with CR LF line ends."""
    for name, path in zip(project["names"], outputs(project, "zpp", "p")):
        if not os.path.exists(path):
            return f"no output {os.path.basename(path)}"
        with open(os.path.join(project["trees"]["zpp"], name), "rb") as f:
            expected = f.read().replace(b"\n", b"\r\n")
        with open(path, "rb") as f:
            if f.read() != expected:
                return f"{os.path.basename(path)} is not its source with CR LF"
    return None
