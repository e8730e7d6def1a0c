"""The speed and memory targets the project set for zpp, judged on one run's results.

results maps (size, k, tool name) to {"median", "min", "rss", "times"};
the workloads of workloads.py come as their entries and call counts."""
import statistics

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


def _round_ratio(a, b):
    """Median of per-round ratios of two tools' times, taken in the same rounds."""
    return statistics.median(x / y for x, y in zip(a["times"], b["times"]))


def _big_against_floor(k, limit):
    def rule(results, sizes, ks):
        size = max(sizes)
        zpp, floor = results.get((size, k, "zpp")), results.get((size, k, "floor"))
        if zpp is None or floor is None:
            return None, f"n/a: needs K={k}, zpp and floor"
        ratio = _round_ratio(zpp, floor)
        return ratio <= limit, f"{ratio:.2f}x on {_where(size)} (median of per-round ratios)"
    return rule


def _project_against_floor(workloads):
    entries = workloads.get("project")
    if not entries:
        return None, "n/a: project not run"
    zpp, floor = entries["zpp, one invocation"], entries["floor, one invocation"]
    if zpp["problem"] or floor["problem"] or not zpp["times"]:
        return None, "n/a: a run failed"
    ratio = _round_ratio(zpp, floor)
    return ratio <= 1.5, (f"{ratio:.2f}x ({zpp['median']:.3f} s vs {floor['median']:.3f} s; "
                          "median of per-round ratios)")


def _project_calls(workloads):
    counted = workloads.get("calls")
    if not counted or not counted["calls"]:
        return None, "n/a: strace missing or the traced run timed out"
    total, files = counted["calls"]["total"], counted["files"]
    return total <= counted["allowance"], (
        f"{total / files:.1f} per file, allowance {counted['allowance'] / files:.1f} "
        f"({total} calls for {files} files)")


def _start_against_true(workloads):
    entries = workloads.get("start")
    if not entries:
        return None, "n/a: start not run"
    zpp, true = entries["zpp, one line"], entries["/bin/true"]
    ratio = _round_ratio(zpp, true)
    return ratio <= 1.3, (f"{ratio:.2f}x ({zpp['median'] * 1e3:.2f} ms vs {true['median'] * 1e3:.2f} ms "
                          "a run; median of per-round ratios)")


WORKLOAD_TARGETS = [
    ("project, one invocation: zpp <= 1.5x the copy floor", _project_against_floor),
    ("project: <= 30 system calls per source file plus a read and a write per 64 KiB", _project_calls),
    ("start: zpp on a one-line file <= 1.3x /bin/true", _start_against_true),
]

TARGETS = [
    ("zpp >= 10x faster than cpp at every K on the 100 MB corpus", _faster_than_cpp),
    ("zpp >= 3x faster than wc -w at K=0", _faster_than_wc),
    ("zpp time grows < 1.5x from K=200 to K=4000", _flat_in_k),
    ("zpp peak RSS equal (+-10%) at 10 and 100 MB, and under 8 MiB", _flat_rss),
    ("big: zpp <= 1.15x the copy floor at K=0", _big_against_floor(0, 1.15)),
    ("big: zpp <= 1.5x the copy floor at K=4000", _big_against_floor(4000, 1.5)),
]


def judge(results, sizes, ks, workloads):
    """Returns [(title, True/False/None, detail)]; None means it could not be judged."""
    return ([(title, *rule(results, sizes, ks)) for title, rule in TARGETS]
            + [(title, *rule(workloads)) for title, rule in WORKLOAD_TARGETS])
