"""Counts the system calls of one run with strace -c -f."""
import os
import subprocess
import tempfile


def count_syscalls(argv, cwd, timeout):
    """Returns {syscall name: calls, "total": calls}, or None if the run timed out."""
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as report:
        try:
            done = subprocess.run(["strace", "-f", "-c", "-o", report.name, *argv], cwd=cwd,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        if done.returncode != 0:
            raise SystemExit(f"{' '.join(argv)} failed under strace:\n"
                             + done.stderr.decode(errors="replace")[-2000:])
        calls = {}
        for line in report:
            fields = line.split()
            # rows: % time, seconds, usecs/call, calls, [errors], syscall
            if len(fields) in (5, 6) and fields[3].isdigit():
                calls[fields[-1]] = int(fields[3])
        return calls


def available():
    return any(os.access(os.path.join(d, "strace"), os.X_OK)
               for d in os.environ.get("PATH", "").split(os.pathsep))
