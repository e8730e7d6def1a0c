"""The programs compared: zpp, GNU cpp, the floors cat and wc -w, and other
macro processors when the machine happens to have them."""
import os
import shutil
from dataclasses import dataclass


@dataclass
class Tool:
    name: str
    argv: list            # run in the case directory; {zpp} and {floor} stand for the binaries
    stdout: str           # file that receives standard output
    output: str           # file the check reads
    check: str            # "zpp", "values", "copy", "text-copy", "count" or "none"
    input: str = "zpp-in.c"
    optional: bool = False
    note: str = ""

    def command(self, programs):
        """argv with {name} replaced by programs[name] (the zpp and floor binaries)."""
        return [programs.get(arg[1:-1], arg) if arg.startswith("{") else arg for arg in self.argv]

    def produced_files(self):
        return sorted({self.stdout, self.output})


_CPP_FLAGS = ["-P", "-undef", "-nostdinc", "-w"]

ALL = [
    Tool("zpp", ["{zpp}", "zpp-in.c"], "zpp-stdout.txt", "zpp-in.p", "zpp"),
    Tool("cpp", ["cpp", *_CPP_FLAGS, "cpp-in.c", "-o", "cpp-out.i"],
         "cpp-stdout.txt", "cpp-out.i", "values", input="cpp-in.c"),
    Tool("floor", ["{floor}", "zpp-in.c"], "floor-stdout.txt", "zpp-in.p", "text-copy"),
    Tool("cat", ["cat", "zpp-in.c"], "cat-out.txt", "cat-out.txt", "copy"),
    Tool("wc -w", ["wc", "-w", "zpp-in.c"], "wc-out.txt", "wc-out.txt", "count"),
    Tool("mcpp", ["mcpp", "-P", "-W", "0", "cpp-in.c", "mcpp-out.i"],
         "mcpp-stdout.txt", "mcpp-out.i", "values", input="cpp-in.c", optional=True),
    Tool("gpp", ["gpp", "-C", "-o", "gpp-out.i", "cpp-in.c"],
         "gpp-stdout.txt", "gpp-out.i", "values", input="cpp-in.c", optional=True),
    Tool("m4", ["m4", "-P", "m4-in.c"], "m4-out.txt", "m4-out.txt", "none",
         input="m4-in.c", optional=True,
         note="m4 also replaces inside comments and literals: not checked"),
]


def available(tool):
    return tool.argv[0].startswith("{") or shutil.which(tool.argv[0]) is not None


def prepare_m4_input(case):
    """m4 reads its own copy: quotes and comments switched off, builtins m4_-prefixed."""
    path = os.path.join(case["dir"], "m4-in.c")
    if os.path.exists(path):
        return
    with open(path, "wb") as out:
        out.write(b"m4_changequote(\x01,\x02)m4_changecom()m4_dnl\n")
        for name, value, _ in case["macros"]:
            out.write(b"m4_define(\x01%s\x02,\x01%s\x02)m4_dnl\n" % (name.encode(), value.encode()))
        with open(case["body"], "rb") as body:
            shutil.copyfileobj(body, out, 1 << 20)
