"""Runs one command and measures its wall time and peak resident set."""
import os
import shutil
import statistics
import tempfile
import time

GNU_TIME = "/usr/bin/time"


class RunFailed(Exception):
    pass


def _spawn(argv, cwd, stdout_path, stdin_path=os.devnull):
    """Starts argv in cwd with stdout to stdout_path; returns its pid."""
    exe = shutil.which(argv[0])
    if exe is None:
        raise RunFailed(f"{argv[0]}: not found")
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, stdin_path, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
    ]
    old = os.getcwd()
    os.chdir(cwd)  # posix_spawn has no portable chdir action
    try:
        return os.posix_spawn(exe, argv, os.environ, file_actions=actions)
    finally:
        os.chdir(old)


def timed_run(argv, cwd, stdout_path, stdin_path=os.devnull):
    """Returns (seconds, peak RSS in KiB from wait4) of one run; raises on failure."""
    start = time.perf_counter()
    pid = _spawn(argv, cwd, stdout_path, stdin_path)
    _, status, usage = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise RunFailed(f"{' '.join(argv)}: exit status {code}")
    return seconds, usage.ru_maxrss


def rss_run(argv, cwd, stdout_path):
    """One run under /usr/bin/time -f %M; returns its peak RSS in KiB."""
    if not os.access(GNU_TIME, os.X_OK):
        return timed_run(argv, cwd, stdout_path)[1]
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as report:
        timed_run([GNU_TIME, "-f", "%M", "-o", report.name] + argv, cwd, stdout_path)
        return int(report.read().split()[-1])


def timed_batch(argvs, cwd):
    """Seconds that the runs of argvs take one after another, standard
    output to /dev/null; what is measured is mostly the start and end of a
    process."""
    exe = shutil.which(argvs[0][0])
    if exe is None:
        raise RunFailed(f"{argvs[0][0]}: not found")
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    environment = dict(os.environ)
    old = os.getcwd()
    os.chdir(cwd)
    try:
        start = time.perf_counter()
        for argv in argvs:
            pid = os.posix_spawn(exe, argv, environment, file_actions=actions)
            _, status = os.waitpid(pid, 0)
            if status != 0:
                raise RunFailed(f"{' '.join(argv)}: exit status {os.waitstatus_to_exitcode(status)}")
        return time.perf_counter() - start
    finally:
        os.chdir(old)


def summary(seconds):
    return {"median": statistics.median(seconds), "min": min(seconds), "runs": len(seconds)}
