"""Checks that each tool really did its work, so that no time is won by skipping it.

For the preprocessors every defined name has a value of its own, found
nowhere in the headers, and each value must appear in the output exactly as
often as its name stands in the input's code (outside comments and literals).
zpp's output must also be the body with CR LF line ends when nothing is
defined, and keep every occurrence of a name inside comments and literals.
"""
import collections
import os
import re


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def _value_counts(data, prefix):
    pattern = re.compile(rb"(?<!\w)" + re.escape(prefix.encode()) + rb"[0-9]+(?!\w)")
    return collections.Counter(pattern.findall(data))


def compare_values(case, data):
    """None when each value stands in data as often as its name in the code."""
    expected = collections.Counter({v.encode(): c for _, v, c in case["macros"]})
    found = _value_counts(data, case["value_prefix"])
    if found == expected:
        return None
    wrong = sorted(set(expected) | set(found), key=lambda v: -abs(found[v] - expected[v]))
    details = ", ".join(f"{v.decode()}: {found[v]} for {expected[v]}" for v in wrong[:3])
    return f"values found vs expected: {sum(found.values())} for {sum(expected.values())} ({details})"


def _whole_word_count(data, word):
    return len(re.findall(rb"(?<!\w)" + re.escape(word) + rb"(?!\w)", data))


def _check_zpp(case, data):
    if data.count(b"\n") != data.count(b"\r\n"):
        return "output lines do not all end in CR LF"
    data = data.replace(b"\r\n", b"\n")
    body = _read(case["body"])
    if not case["macros"]:
        return None if data == body else "output differs from the input with no macros defined"
    return values_and_names(case, body, data)


def values_and_names(case, body, data):
    """None when data (LF line ends) has every value where its name stood in
    the code of body, and the most frequent name where it stood elsewhere."""
    problem = compare_values(case, data)
    if problem:
        return problem
    name, _, code_count = case["macros"][0]
    kept = _whole_word_count(body, name.encode()) - code_count
    left = _whole_word_count(data, name.encode())
    if left != kept:
        return f"'{name}' left {left} times in the output, {kept} expected (comments, literals)"
    return None


def check(tool, case):
    """Returns None when the output is right, or what is wrong with it."""
    path = os.path.join(case["dir"], tool.output)
    if tool.check == "none":
        return None
    if not os.path.exists(path):
        return f"no output file {tool.output}"
    data = _read(path)
    if tool.check == "zpp":
        return _check_zpp(case, data)
    if tool.check == "values":
        return compare_values(case, data)
    if tool.check == "text-copy":
        expected = _read(os.path.join(case["dir"], tool.input)).replace(b"\n", b"\r\n")
        return None if data == expected else "output is not the input with CR LF line ends"
    if tool.check == "copy":
        return None if data == _read(os.path.join(case["dir"], tool.input)) else "copy differs"
    if tool.check == "count":
        return None if data.split()[:1] and data.split()[0].isdigit() else "no word count"
    return f"unknown check {tool.check}"
