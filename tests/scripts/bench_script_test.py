#!/usr/bin/env python3
"""scripts/bench against stand-in benchmark programs in a throw-away tree: the medians and ratios
it prints, the aims it judges, figure and floor alternating on one pinned CPU, "not built" for a
missing program or benchmark, and a crash failing the run.

  bench_script_test.py <path of scripts/bench>
"""
import json
import os
import re
import stat
import subprocess
import sys
import tempfile
import textwrap

# A stand-in Google Benchmark program: it lists its benchmarks, and for a filter prints the
# matching one's next value from its table (one per call), logging the call and its CPUs.
FAKE = textwrap.dedent('''\
    #!{python}
    import json, os, re, sys
    TABLE = {table!r}
    UNIT = {unit!r}
    CRASH = {crash!r}
    here = os.path.dirname(os.path.abspath(__file__))
    args = dict(a.split("=", 1) for a in sys.argv[1:] if "=" in a)
    names = [n + "/manual_time" for n in TABLE] + {extra!r}
    if "--benchmark_list_tests" in args:
        print("\\n".join(names))
        sys.exit(0)
    pattern = re.compile(args["--benchmark_filter"])
    hits = [n for n in names if pattern.search(n)]
    assert args.get("--benchmark_format") == "json", args
    assert len(hits) == 1, hits
    base = hits[0][: -len("/manual_time")]
    if base in CRASH:
        sys.exit(134)
    with open("/proc/self/status") as f:
        cpus = [l.split()[1] for l in f if l.startswith("Cpus_allowed_list")][0]
    log = os.path.join(here, "calls.log")
    with open(log, "a") as f:
        f.write(base + " " + cpus + "\\n")
    with open(log) as f:
        n = sum(1 for l in f if l.split()[0] == base) - 1
    value = TABLE[base][n % len(TABLE[base])]
    entry = {{"name": hits[0], "run_name": hits[0], "run_type": "iteration", "iterations": 5,
              "real_time": value, "cpu_time": value, "time_unit": UNIT, "worst_us": value * 2}}
    print(json.dumps({{"context": {{}}, "benchmarks": [entry]}}))
''')


def write_program(folder, name, table, unit="ms", crash=(), extra=()):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(FAKE.format(python=sys.executable, table=table, unit=unit, crash=list(crash), extra=list(extra)))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def row(out, label):
    for line in out.splitlines():
        if line.startswith(label + "  "):
            return line[len(label):].split()
    raise AssertionError(f"no row {label!r} in:\n{out}")


def run(bench, tree, *extra):
    cpu = sorted(os.sched_getaffinity(0))[0]
    done = subprocess.run([sys.executable, bench, "--no-build", "--build-dir", tree, "--rounds", "5",
                           "--cpu", str(cpu), *extra], capture_output=True, text=True, timeout=600)
    return done, cpu


def main():
    bench = sys.argv[1]
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tree:
        programs = os.path.join(tree, "benchmarks")
        os.makedirs(programs)
        # Medians: figure 10 (of 30, 10, 9, 11, 10), floor 5 (of 5, 4, 6, 5, 50): 2.00x, aim missed.
        # One new message at 1000 rows 1.2, at 100000 1.5: growth 1.25x, met.
        write_program(programs, "chat_body_benchmark", {
            "BM_ChatBodyFirst/1000": [30, 10, 9, 11, 10],
            "BM_ChatBodyFirstFloor/1000": [5, 4, 6, 5, 50],
            "BM_ChatBodyFirst/10000": [12, 12, 12, 12, 12],
            "BM_ChatBodyFirstFloor/10000": [10, 10, 10, 10, 10],
            "BM_ChatBodyNewMessage/1000": [1.2],
            "BM_ChatBodyNewMessageFloor/1000": [1.0],
            "BM_ChatBodyNewMessage/100000": [1.5],
            "BM_ChatBodyNewMessageFloor/100000": [1.4],
        })
        # A figure in µs, a counter, and a benchmark that crashes.
        write_program(programs, "message_pulse_benchmark", {
            "BM_Pulse/100": [8, 9, 7, 8, 8],
            "BM_PulseFloor/100": [4, 4, 4, 4, 4],
            "BM_Pulse/1000": [1],
            "BM_PulseFloor/1000": [1],
        }, unit="us", crash=["BM_Pulse/1000"])

        done, cpu = run(bench, tree)
        out = done.stdout
        if not out:
            print(done.stderr)
        check(done.returncode == 1, f"a crash must fail the run, exit {done.returncode}\n{done.stderr}")
        check("BM_Pulse/1000" in done.stderr, "the crash is not named")

        first = row(out, "chat body first layout + paint, 1000")
        check(first[:5] == ["10.0", "ms", "5.00", "ms", "2.00x"], f"median or ratio wrong: {first}")
        check(first[-2:] == ["ratio<=1.5", "NO"], f"a missed aim passed: {first}")
        check(row(out, "chat body first layout + paint, 10000")[-1] == "yes", "a met aim failed")
        check(row(out, "chat body first layout + paint, 100000")[0:2] == ["not", "built"],
              "a benchmark the program lacks is not 'not built'")
        growth = row(out, "chat body one new message, growth 1000 to 100000")
        check(growth[4] == "1.25x" and growth[-1] == "yes", f"growth wrong: {growth}")
        pulse = row(out, "message pulse, median per message, 100")
        check(pulse[:2] == ["8.00", "µs"] and pulse[-2:] == ["value<=10", "yes"], f"µs figure wrong: {pulse}")
        worst = row(out, "message pulse, worst µs, 100")
        check(worst[0] == "16.0" and worst[-1] == "yes", f"counter wrong: {worst}")
        check(row(out, "message pulse, median per message, 1000")[0] == "crashed", "the crashed figure")
        check(row(out, "message pulse, rate, 100")[0:2] == ["no", "msg_per_s"], "a missing counter")
        for label in ("list pane first paint, 1000", "start-up to the first painted frame",
                      "idle RSS with the list painted, 10000 (MB)"):
            check(row(out, label)[0:2] == ["not", "built"], f"a missing program is not 'not built': {label}")

        with open(os.path.join(programs, "calls.log")) as f:
            calls = [line.split() for line in f]
        check(all(c[1] == str(cpu) for c in calls), f"not pinned to CPU {cpu}: {calls}")
        order = [c[0] for c in calls if c[0].startswith("BM_ChatBodyFirst") and c[0].endswith("/1000")]
        check(order == ["BM_ChatBodyFirst/1000", "BM_ChatBodyFirstFloor/1000"] * 5,
              f"figure and floor do not alternate over 5 rounds: {order}")

        # Without the crashing program the run succeeds, missing programs and all.
        os.remove(os.path.join(programs, "message_pulse_benchmark"))
        done, _ = run(bench, tree, "--only", "chat body")
        check(done.returncode == 0, f"missing programs failed the run: {done.returncode}\n{done.stderr}")
        check("message pulse" not in done.stdout, "--only kept other figures")

    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
