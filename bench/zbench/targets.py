"""The speed and memory targets the project set for zpp, judged on one run's results.

results maps (size, k, tool name) to {"median", "min", "rss"}."""

RSS_LIMIT_KIB = 8 * 1024
SIZE_OF_TARGETS = 100


def _median(results, size, k, tool):
    entry = results.get((size, k, tool))
    return entry["median"] if entry else None


def _where(size):
    return f"{size} MB" + ("" if size == SIZE_OF_TARGETS else f" (not {SIZE_OF_TARGETS} MB: quick run)")


def _faster_than_cpp(results, sizes, ks):
    size = max(sizes)
    ratios = []
    for k in ks:
        zpp, cpp = _median(results, size, k, "zpp"), _median(results, size, k, "cpp")
        if zpp is None or cpp is None:
            return None, "n/a: needs zpp and cpp"
        ratios.append((k, cpp / zpp))
    shown = ", ".join(f"K={k}: {r:.1f}x" for k, r in ratios)
    return all(r >= 10 for _, r in ratios), f"{shown} on {_where(size)}"


def _faster_than_wc(results, sizes, ks):
    size = max(sizes)
    zpp, wc = _median(results, size, 0, "zpp"), _median(results, size, 0, "wc -w")
    if zpp is None or wc is None:
        return None, "n/a: needs K=0, zpp and wc -w"
    return wc / zpp >= 3, f"{wc / zpp:.2f}x on {_where(size)}"


def _flat_in_k(results, sizes, ks):
    size = max(sizes)
    few, many = _median(results, size, 200, "zpp"), _median(results, size, 4000, "zpp")
    if few is None or many is None:
        return None, "n/a: needs K=200 and K=4000"
    return many / few < 1.5, f"K=4000 takes {many / few:.2f}x the time of K=200 on {_where(size)}"


def _flat_rss(results, sizes, ks):
    small, large = min(sizes), max(sizes)
    rss = {(s, k): results[(s, k, "zpp")]["rss"] for s in (small, large) for k in ks
           if (s, k, "zpp") in results}
    if not rss:
        return None, "n/a: no zpp results"
    peak = max(rss.values())
    under = peak < RSS_LIMIT_KIB
    if small == large:
        return None if under else False, f"peak {peak} KiB; n/a for growth: needs two sizes"
    growth = [rss[(large, k)] / rss[(small, k)] for k in ks if (small, k) in rss and (large, k) in rss]
    same = all(abs(g - 1) <= 0.10 for g in growth)
    shown = ", ".join(f"{g:.2f}" for g in growth)
    return same and under, f"{large} MB / {small} MB per K: {shown}; peak {peak} KiB (limit {RSS_LIMIT_KIB})"


TARGETS = [
    ("zpp >= 10x faster than cpp at every K on the 100 MB corpus", _faster_than_cpp),
    ("zpp >= 3x faster than wc -w at K=0", _faster_than_wc),
    ("zpp time grows < 1.5x from K=200 to K=4000", _flat_in_k),
    ("zpp peak RSS equal (+-10%) at 10 and 100 MB, and under 8 MiB", _flat_rss),
]


def judge(results, sizes, ks):
    """Returns [(title, True/False/None, detail)]; None means it could not be judged."""
    return [(title, *rule(results, sizes, ks)) for title, rule in TARGETS]
