"""Makes the benchmark's inputs from the machine's C headers.

The body of each size is the cleaned headers (see sanitize.py) in a fixed
shuffled order, taken whole until the size is reached, cycling through them
again if the machine has fewer. Each (size, K) case puts K definitions of
the K most frequent code identifiers of its body on top of that body: as
'$define NAME VALUE' lines for zpp and '#define NAME VALUE' lines for cpp.
"""
import collections
import hashlib
import json
import os
import random
import re
import shutil

from . import sanitize

HEADER_ROOT = "/usr/include"
MB = 1_000_000
_SHUFFLE_SEED = 860623
# Prefixes of a literal before a quote in cpp (L"x", u8'x'): never macro names.
_LITERAL_PREFIXES = frozenset([b"L", b"u", b"U", b"u8"])
_VALUE_PREFIXES = [b"Z", b"Zq", b"Zx", b"Qz"]


def header_paths(root=HEADER_ROOT):
    """Every regular *.h file under root, once each, in a fixed shuffled order."""
    seen, paths = set(), []
    for directory, subdirs, files in os.walk(root):
        subdirs.sort()
        for name in sorted(files):
            path = os.path.join(directory, name)
            if not name.endswith(".h") or not os.path.isfile(path):
                continue
            real = os.path.realpath(path)
            if real not in seen:
                seen.add(real)
                paths.append(path)
    random.Random(_SHUFFLE_SEED).shuffle(paths)
    return paths


def _fingerprint(paths):
    digest = hashlib.sha256()
    for source in ("sanitize.py", "corpus.py"):
        with open(os.path.join(os.path.dirname(__file__), source), "rb") as f:
            digest.update(f.read())
    for path in paths:
        st = os.stat(path)
        digest.update(f"{path}\0{st.st_size}\0{st.st_mtime_ns}\n".encode())
    return digest.hexdigest()


def _cleaned_headers(paths):
    """Yields cleaned header texts forever, cycling through paths."""
    cache = {}
    while True:
        produced = False
        for path in paths:
            if path not in cache:
                try:
                    with open(path, "rb") as f:
                        cache[path] = sanitize.clean(f.read())
                except OSError:
                    cache[path] = None
            if cache[path]:
                produced = True
                yield cache[path]
        if not produced:
            raise RuntimeError(f"no usable headers under {HEADER_ROOT}")


def _write_bodies(paths, sizes, directory):
    """Writes body-<S>MB.txt for each size; returns per size its byte count,
    its code-identifier counts and the value prefixes that occur nowhere in it."""
    pending = sorted(sizes)
    files = {s: open(os.path.join(directory, f"body-{s}MB.txt"), "wb") for s in pending}
    written = dict.fromkeys(pending, 0)
    counts = collections.Counter()
    prefix_free = {p: True for p in _VALUE_PREFIXES}
    prefix_patterns = {p: re.compile(rb"(?<!\w)" + p + rb"[0-9]+(?!\w)") for p in _VALUE_PREFIXES}
    result = {}
    for text in _cleaned_headers(paths):
        for prefix, pattern in prefix_patterns.items():
            if prefix_free[prefix] and pattern.search(text):
                prefix_free[prefix] = False
        counts.update(sanitize.code_words(text))
        for size in pending:
            files[size].write(text)
            written[size] += len(text)
        while pending and written[pending[0]] >= pending[0] * MB:
            size = pending.pop(0)
            files[size].close()
            free = [p for p in _VALUE_PREFIXES if prefix_free[p]]
            result[size] = (written[size], collections.Counter(counts), free)
        if not pending:
            return result


def top_names(counts, k, value_prefix):
    value_shape = re.compile(value_prefix + rb"[0-9]+")
    names = [
        (n, c) for n, c in counts.items()
        if (n[:1].isalpha() or n[:1] == b"_")
        and n not in sanitize.CPP_OWN_NAMES
        and n not in _LITERAL_PREFIXES
        and not value_shape.fullmatch(n)
    ]
    names.sort(key=lambda item: (-item[1], item[0]))
    return names[:k]


def _write_case(path, body_path, defines, marker):
    with open(path, "wb") as out:
        for name, value in defines:
            out.write(marker + b"define " + name + b" " + value + b"\n")
        with open(body_path, "rb") as body:
            shutil.copyfileobj(body, out, 1 << 20)


def case_dir(workdir, size, k):
    return os.path.join(workdir, "corpus", f"{size}MB-K{k}")


def make(workdir, sizes, ks, log=print):
    """Makes (or reuses, if nothing changed) every case; returns their descriptions."""
    corpus_dir = os.path.join(workdir, "corpus")
    stamp_path = os.path.join(corpus_dir, "cases.json")
    paths = header_paths()
    fingerprint = _fingerprint(paths)
    if os.path.exists(stamp_path):
        with open(stamp_path) as f:
            stamp = json.load(f)
        made = {(c["size"], c["k"]): c for c in stamp["cases"]}
        wanted = [(s, k) for s in sorted(sizes) for k in sorted(ks)]
        if stamp.get("fingerprint") == fingerprint and all(w in made for w in wanted):
            log(f"corpus: reusing {corpus_dir} (headers and generator unchanged)")
            return [made[w] for w in wanted]
    shutil.rmtree(corpus_dir, ignore_errors=True)
    os.makedirs(corpus_dir)
    log(f"corpus: cleaning {len(paths)} headers from {HEADER_ROOT} ...")
    bodies = _write_bodies(paths, sizes, corpus_dir)
    cases = []
    for size in sorted(sizes):
        body_bytes, counts, free_prefixes = bodies[size]
        if not free_prefixes:
            raise RuntimeError("every value prefix occurs in the headers")
        prefix = free_prefixes[0]
        body_path = os.path.join(corpus_dir, f"body-{size}MB.txt")
        for k in sorted(ks):
            top = top_names(counts, k, prefix)
            if len(top) < k:
                raise RuntimeError(f"only {len(top)} distinct names for K={k}")
            defines = [(name, prefix + str(i + 1).encode()) for i, (name, _) in enumerate(top)]
            directory = case_dir(workdir, size, k)
            os.makedirs(directory)
            _write_case(os.path.join(directory, "zpp-in.c"), body_path, defines, b"$")
            _write_case(os.path.join(directory, "cpp-in.c"), body_path, defines, b"#")
            cases.append({
                "size": size, "k": k, "dir": directory, "body": body_path,
                "body_bytes": body_bytes, "value_prefix": prefix.decode(),
                "macros": [[n.decode(), v.decode(), c] for (n, v), (_, c) in zip(defines, top)],
            })
        log(f"corpus: {size} MB body is {body_bytes / MB:.1f} MB")
    with open(stamp_path, "w") as f:
        json.dump({"fingerprint": fingerprint, "cases": cases}, f)
    return cases
