#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Times two commands in interleaved pairs and prints the ratio A/B.

    tools/interleave.py [--pairs N] [--warmup N] [--repeat N] [--prepare CMD]
                        [--cleanup CMD] [--json FILE] NAME_A CMD_A NAME_B CMD_B

Each pair runs A then B (the order swapped every other pair), so a stall of
the machine lands on both sides alike instead of on all the runs of one. The
commands are command lines of our own benchmark scripts (run through the
shell only when they use its syntax); --prepare runs before
and --cleanup after every single run, outside the timing (to remove the file
a run wrote, say). Prints one Markdown table row:

    | NAME_A median | NAME_B median | ratio min | ratio median | ratio max | pairs |

and with --json writes every time and ratio. A run that fails stops it all."""
import argparse
import json
import shlex
import statistics
import subprocess
import sys
import time


SHELL_SYNTAX = set("|&;<>()$`*?[]{}~\\\"'\n")


def argv(command):
    """A plain command line runs without a shell in between, so that the
    shell's own start-up does not dilute the ratio of short commands."""
    if SHELL_SYNTAX.isdisjoint(command):
        return shlex.split(command), False
    return command, True


def run(command, label, repeat=1):
    args, shell = argv(command)
    start = time.perf_counter()
    for _ in range(repeat):
        done = subprocess.run(args, shell=shell, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode != 0:
            sys.exit(f"interleave: {label} failed with status {done.returncode}: "
                     f"{done.stderr.decode(errors='replace').strip()}")
    return (time.perf_counter() - start) / repeat


def side(command, label, args):
    if args.prepare:
        run(args.prepare, "prepare")
    elapsed = run(command, label, args.repeat)
    if args.cleanup:
        run(args.cleanup, "cleanup")
    return elapsed


def text(seconds):
    if seconds >= 1:
        return f"{seconds:.3f} s"
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.2f} ms"
    return f"{seconds * 1e6:.0f} µs"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pairs", type=int, default=20)
    parser.add_argument("--warmup", type=int, default=1, help="untimed pairs first")
    parser.add_argument("--repeat", type=int, default=1,
                        help="runs of a command within one timed sample (for very short commands; "
                             "--prepare and --cleanup then run once around them)")
    parser.add_argument("--prepare")
    parser.add_argument("--cleanup")
    parser.add_argument("--json")
    parser.add_argument("name_a")
    parser.add_argument("command_a")
    parser.add_argument("name_b")
    parser.add_argument("command_b")
    args = parser.parse_args()
    if args.pairs < 1 or args.repeat < 1:
        parser.error("--pairs and --repeat must be at least 1")

    sides = [(args.name_a, args.command_a), (args.name_b, args.command_b)]
    for _ in range(args.warmup):
        for name, command in sides:
            side(command, name, args)
    times_a, times_b = [], []
    for i in range(args.pairs):
        order = sides if i % 2 == 0 else sides[::-1]
        result = {name: side(command, name, args) for name, command in order}
        times_a.append(result[args.name_a])
        times_b.append(result[args.name_b])
    ratios = [a / b for a, b in zip(times_a, times_b)]
    print(f"| {args.name_a} {text(statistics.median(times_a))} | {args.name_b} "
          f"{text(statistics.median(times_b))} | {min(ratios):.2f}x | "
          f"{statistics.median(ratios):.2f}x | {max(ratios):.2f}x | {args.pairs} |")
    if args.json:
        with open(args.json, "w") as out:
            json.dump({"a": args.name_a, "b": args.name_b, "times_a": times_a,
                       "times_b": times_b, "ratios": ratios}, out, indent=1)


if __name__ == "__main__":
    main()
