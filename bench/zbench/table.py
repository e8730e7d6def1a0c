"""Formats the results as one plain-text table."""

COLUMNS = ["size", "K", "tool", "median s", "min s", "MB/s", "peak RSS KiB", "speed vs cpp", "check"]


def row(case, tool_name, entry, cpp_entry):
    if entry.get("failed"):
        return [f"{case['size']} MB", str(case["k"]), tool_name, "-", "-", "-", "-", "-", "FAILED"]
    speed = f"{cpp_entry['median'] / entry['median']:.1f}x" if cpp_entry else "-"
    return [
        f"{case['size']} MB", str(case["k"]), tool_name,
        f"{entry['median']:.3f}", f"{entry['min']:.3f}",
        f"{entry['bytes'] / 1e6 / entry['median']:.0f}",
        str(entry["rss"]), speed, entry["check"],
    ]


def render(rows):
    widths = [max(len(r[i]) for r in [COLUMNS] + rows) for i in range(len(COLUMNS))]
    numeric = {1, 3, 4, 5, 6, 7}

    def line(cells):
        return "  ".join(c.rjust(w) if i in numeric else c.ljust(w)
                         for i, (c, w) in enumerate(zip(cells, widths))).rstrip()

    out = [line(COLUMNS), line(["-" * w for w in widths])]
    previous = None
    for r in rows:
        if previous is not None and r[:2] != previous:
            out.append("")
        out.append(line(r))
        previous = r[:2]
    return "\n".join(out)
