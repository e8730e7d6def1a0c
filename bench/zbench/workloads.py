"""The workloads timed side by side with a floor: the project tree and the start.

Each round runs every command of a workload once, in a fixed order, so a
tool and its floor run close together; a ratio is taken within each round
and the median of those per-round ratios is reported, which keeps the drift
of a busy machine out of it better than a ratio of medians.
"""
import math
import os
import shutil
import statistics

from . import measure, project, strace_count

READ_WRITE_BLOCK = 64 * 1024
ONE_LINE_SOURCE = b"int answer = 42;\n"


def _xargs(per_call, program, *options):
    return ["xargs", "-0", "-n", str(per_call), "-P", str(os.cpu_count() or 1), program, *options]


def project_commands(proj, programs):
    """(name, tree, argv, stdin list or None, check) for each timed command."""
    names = proj["names"]
    cpp = ["cpp", "-P", "-undef", "-nostdinc", "-w"]
    return [
        ("floor, one invocation", "zpp", [programs["floor"], *names], None, project.check_floor),
        ("zpp, one invocation", "zpp", [programs["zpp"], *names], None, project.check_zpp),
        ("floor, a process per file", "zpp", _xargs(1, programs["floor"]), "sources.list", project.check_floor),
        ("zpp, a process per file", "zpp", _xargs(1, programs["zpp"]), "sources.list", project.check_zpp),
        ("cpp, a process per file", "cpp", _xargs(2, *cpp), "sources.list", project.check_cpp),
    ]


# (tool, its floor) whose per-round ratios are reported.
PROJECT_PAIRS = [
    ("zpp, one invocation", "floor, one invocation"),
    ("zpp, a process per file", "floor, a process per file"),
    ("cpp, a process per file", "zpp, a process per file"),
]


def _run(proj, tree, argv, stdin_list):
    directory = proj["trees"][tree]
    project.remove_outputs(proj)
    os.sync()  # no write-back of the previous run's outputs during this one
    stdin_path = os.path.join(directory, stdin_list) if stdin_list else os.devnull
    return measure.timed_run(argv, directory, os.path.join(directory, "stdout.txt"), stdin_path)


def time_project(proj, programs, runs, log=print):
    """Returns {command name: entry} with times, rss and the check's verdict."""
    commands = project_commands(proj, programs)
    entries = {}
    for name, tree, argv, stdin_list, check in commands:
        entry = {"times": [], "problem": None}
        try:
            entry["rss"] = _run(proj, tree, argv, stdin_list)[1]
            entry["problem"] = check(proj)
        except measure.RunFailed as failure:
            entry["problem"] = str(failure)
        entries[name] = entry
    for round_number in range(runs):
        log(f"  project round {round_number + 1} of {runs}")
        for name, tree, argv, stdin_list, _ in commands:
            if entries[name]["problem"]:
                continue
            try:
                entries[name]["times"].append(_run(proj, tree, argv, stdin_list)[0])
            except measure.RunFailed as failure:
                entries[name]["problem"] = str(failure)
    project.remove_outputs(proj)
    for entry in entries.values():
        if entry["times"] and not entry["problem"]:
            entry.update(measure.summary(entry["times"]))
    return entries


def pair_ratio(entries, tool, floor):
    """Median of the per-round ratios tool / floor, or None."""
    a, b = entries.get(tool), entries.get(floor)
    if not a or not b or a["problem"] or b["problem"] or not a["times"] or not b["times"]:
        return None
    return statistics.median(x / y for x, y in zip(a["times"], b["times"]))


def count_project_calls(proj, programs, timeout=600):
    """System calls of zpp over the project tree in one invocation, and the
    allowance of the target: 30 per source plus a read and a write per 64 KiB."""
    directory = proj["trees"]["zpp"]
    project.remove_outputs(proj)
    calls = strace_count.count_syscalls([programs["zpp"], *proj["names"]], directory, timeout)
    allowance = 0
    for name, output in zip(proj["names"], project.outputs(proj, "zpp", "p")):
        read = os.path.getsize(os.path.join(directory, name)) + proj["defs_bytes"]
        written = os.path.getsize(output) if os.path.exists(output) else 0
        allowance += 30 + math.ceil(read / READ_WRITE_BLOCK) + math.ceil(written / READ_WRITE_BLOCK)
    single = strace_count.count_syscalls([programs["zpp"], proj["names"][0]], directory, timeout)
    project.remove_outputs(proj)
    return {"calls": calls, "allowance": allowance, "files": len(proj["names"]), "single": single}


def time_start(workdir, programs, rounds, batch):
    """Per-round times of batch runs of zpp on a one-line file and of
    /bin/true. Each zpp run has a source of its own, and the outputs are
    deleted and the file system synced before each round, as in the other
    workloads: no run truncates an output whose write-back an earlier run
    started, which the file system would make it wait for."""
    directory = os.path.join(workdir, "start")
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    sources = [f"one{i:03d}.c" for i in range(batch)]
    for name in sources:
        with open(os.path.join(directory, name), "wb") as f:
            f.write(ONE_LINE_SOURCE)
    commands = {"zpp, one line": [[programs["zpp"], name] for name in sources],
                "/bin/true": [["/bin/true"]] * batch}

    def remove_outputs():
        for name in sources:
            output = os.path.join(directory, name[:-1] + "p")
            if os.path.exists(output):
                os.unlink(output)
        os.sync()

    times = {name: [] for name in commands}
    for argvs in commands.values():
        measure.timed_batch(argvs[:10], directory)  # warm the page cache
    for _ in range(rounds):
        for name, argvs in commands.items():
            remove_outputs()
            times[name].append(measure.timed_batch(argvs, directory) / batch)
    remove_outputs()
    return {name: {"times": t, "problem": None, **measure.summary(t)} for name, t in times.items()}


def render_rows(title, entries, pairs):
    """Plain-text lines for a workload: median and minimum per run, and each pair's ratio."""
    width = max(len(n) for n in entries)
    lines = [f"{title}", f"{'command':<{width}}  {'median s':>9}  {'min s':>8}  check"]
    for name, entry in entries.items():
        if "median" in entry:
            lines.append(f"{name:<{width}}  {entry['median']:>9.4f}  {entry['min']:>8.4f}  ok")
        else:
            lines.append(f"{name:<{width}}  {'-':>9}  {'-':>8}  FAILED: {entry['problem']}")
    for tool, floor in pairs:
        ratio = pair_ratio(entries, tool, floor)
        shown = f"{ratio:.2f}x" if ratio is not None else "n/a"
        lines.append(f"  {tool} / {floor}: {shown} (median of per-round ratios)")
    return lines
