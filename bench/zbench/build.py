"""Builds zpp in Release for the benchmark."""
import os
import subprocess


def build_zpp(repo, build_dir, log=print):
    """Configures and builds the zpp target; returns the binary's path."""
    log(f"build: zpp (Release) in {build_dir}")
    configure = ["cmake", "-S", repo, "-B", build_dir,
                 "-DCMAKE_BUILD_TYPE=Release", "-DZPP_BUILD_TESTS=OFF"]
    compile_ = ["cmake", "--build", build_dir, "--target", "zpp",
                "--parallel", str(os.cpu_count() or 2)]
    for step in (configure, compile_):
        done = subprocess.run(step, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            raise SystemExit(done.stdout.decode(errors="replace")[-4000:] +
                             f"\nbuild failed: {' '.join(step)}")
    binary = os.path.join(build_dir, "zpp")
    if not os.access(binary, os.X_OK):
        raise SystemExit(f"build produced no {binary}")
    return binary


def build_floor(bench_dir, out_dir, log=print):
    """Compiles the copy floor (bench/copy_floor.c) with cc -O2; returns its path."""
    source = os.path.join(bench_dir, "copy_floor.c")
    binary = os.path.join(out_dir, "copy_floor")
    os.makedirs(out_dir, exist_ok=True)
    log(f"build: copy floor in {out_dir}")
    done = subprocess.run(["cc", "-O2", "-o", binary, source],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise SystemExit(done.stdout.decode(errors="replace") + "\nbuild of the copy floor failed")
    return binary
