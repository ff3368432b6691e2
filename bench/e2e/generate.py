#!/usr/bin/env python3
"""Writes the crates that bench/e2e/run.sh checks.

One Cargo workspace, six library crates with the same 2,000 `async fn`s:

  plain       the functions as written, no attribute: the twin of the floors
  identity    each function under an attribute that returns it untouched
  deep_copy   each function under an attribute that rebuilds every token
  quarn_macro each function under `#[quarn::test]` (quarn-macros)
  quarn_hand  what `#[quarn::test]` expands to, written out: its twin
  least       each function under an attribute that builds the same expansion
              straight through `proc_macro`, reading only what it must: the
              least any implementation of it costs (twin: quarn_hand)

plus `quarn`, a small runtime with the builder and `pin!` the expansion
names, which re-exports the attributes of quarn-macros. It keeps the
measurement to the macros: the generated code type-checks against the same
few items in every variant.

Everything is deterministic: the same arguments write the same bytes.
"""

import argparse
import os
import pathlib

FUNCTIONS = 2000
MAX_STATEMENTS = 30


def statement(index):
    """Statement `index` of a body; the same shapes as bench/fixtures.h."""
    if index == 0:
        return "let mut acc: u64 = 0;"
    shape = index % 4
    if shape == 0:
        return f"let x{index} = {index} + acc;"
    if shape == 1:
        return f"acc = helper(acc, {index}).await;"
    if shape == 2:
        return f"if acc > {index} {{ acc -= 1; }}"
    return f"let x{index} = [acc, {index}, 2];"


def statement_counts(functions, max_statements):
    """1 to max_statements statements per function, spread evenly and
    scrambled by a fixed linear congruential sequence."""
    counts = []
    state = 12345
    for _ in range(functions):
        state = (state * 1103515245 + 12345) % (1 << 31)
        counts.append(1 + (state >> 8) % max_statements)
    return counts


def body(count, indent="    "):
    return "\n".join(indent + statement(i) for i in range(count))


def plain_function(name, count, attribute=None):
    head = f"#[{attribute}]\n" if attribute else ""
    return f"{head}async fn {name}() {{\n{body(count)}\n}}\n"


def hand_expanded_test(name, count):
    """The expansion of `#[quarn::test]` on `async fn NAME() { ... }` with
    the default flavor, written as source."""
    return (
        "#[::core::prelude::v1::test]\n"
        f"fn {name}() {{\n"
        "    let body = async {\n"
        f"{body(count, '        ')}\n"
        "    };\n"
        "    quarn::pin!(body);\n"
        "    let body: ::std::pin::Pin<&mut dyn ::std::future::Future<Output = ()>> = body;\n"
        "    #[allow(clippy::expect_used, clippy::diverging_sub_expression)]\n"
        "    {\n"
        "        return quarn::runtime::Builder::new_current_thread()\n"
        "            .enable_all()\n"
        "            .build()\n"
        '            .expect("Failed building the Runtime")\n'
        "            .block_on(body);\n"
        "    }\n"
        "}\n"
    )


PRELUDE = """\
#![allow(unused, dead_code, clippy::all)]

async fn helper(a: u64, b: u64) -> u64 {
    a ^ b
}

"""

RUNTIME = """\
//! Just enough runtime for the generated code to type-check and run.

pub use quarn_macros::{main, test};

pub mod runtime {
    use std::future::Future;
    use std::pin::pin;
    use std::task::{Context, Poll, Waker};

    pub struct Builder {
        _private: (),
    }

    pub struct Runtime {
        _private: (),
    }

    impl Builder {
        pub fn new_current_thread() -> Builder {
            Builder { _private: () }
        }
        pub fn new_multi_thread() -> Builder {
            Builder { _private: () }
        }
        pub fn enable_all(&mut self) -> &mut Self {
            self
        }
        pub fn worker_threads(&mut self, _count: usize) -> &mut Self {
            self
        }
        pub fn start_paused(&mut self, _paused: bool) -> &mut Self {
            self
        }
        pub fn build(&mut self) -> std::io::Result<Runtime> {
            Ok(Runtime { _private: () })
        }
    }

    impl Runtime {
        pub fn block_on<F: Future>(&self, future: F) -> F::Output {
            let mut future = pin!(future);
            let mut context = Context::from_waker(Waker::noop());
            loop {
                if let Poll::Ready(output) = future.as_mut().poll(&mut context) {
                    return output;
                }
            }
        }
    }
}

/// Pins each named local in place, shadowing it.
#[macro_export]
macro_rules! pin {
    ($($name:ident),* $(,)?) => { $(
        let mut $name = $name;
        #[allow(unused_mut)]
        let mut $name = unsafe { ::std::pin::Pin::new_unchecked(&mut $name) };
    )* }
}
"""


def manifest(name, dependencies):
    lines = [
        "[package]",
        f'name = "{name}"',
        'version = "0.0.0"',
        'edition = "2021"',
        "publish = false",
        "",
        "[lib]",
        'path = "src/lib.rs"',
        "",
        "[dependencies]",
    ]
    for dep_name, path in dependencies:
        lines.append(f'{dep_name} = {{ path = "{path}" }}')
    return "\n".join(lines) + "\n"


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    # Unchanged files keep their times, so a second generation rebuilds
    # nothing.
    if path.exists() and path.read_text() == text:
        return
    path.write_text(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", type=pathlib.Path, help="workspace to write")
    parser.add_argument("--repo", type=pathlib.Path, required=True,
                        help="the quarn-macros repository")
    parser.add_argument("--functions", type=int, default=FUNCTIONS)
    parser.add_argument("--max-statements", type=int, default=MAX_STATEMENTS)
    args = parser.parse_args()

    out = args.out.resolve()
    repo = args.repo.resolve()
    floors = repo / "bench" / "e2e" / "floors"
    counts = statement_counts(args.functions, args.max_statements)
    names = [f"f{i}" for i in range(args.functions)]

    variants = {
        "plain": ([], lambda n, c: plain_function(n, c)),
        "identity": ([("quarn-bench-identity", floors / "identity")],
                     lambda n, c: plain_function(
                         n, c, "quarn_bench_identity::identity")),
        "deep_copy": ([("quarn-bench-deep-copy", floors / "deep_copy")],
                      lambda n, c: plain_function(
                          n, c, "quarn_bench_deep_copy::deep_copy")),
        "quarn_macro": ([("quarn", out / "quarn")],
                  lambda n, c: plain_function(n, c, "quarn::test")),
        "quarn_hand": ([("quarn", out / "quarn")], hand_expanded_test),
        "least": ([("quarn", out / "quarn"),
                   ("quarn-bench-least", floors / "least")],
                  lambda n, c: plain_function(n, c, "quarn_bench_least::test")),
    }

    members = ["quarn"] + list(variants)
    write(out / "Cargo.toml",
          "[workspace]\nresolver = \"2\"\nmembers = [\n" +
          "".join(f'    "{m}",\n' for m in members) + "]\n")
    write(out / "quarn" / "Cargo.toml",
          manifest("quarn", [("quarn-macros", repo / "bridge")]))
    write(out / "quarn" / "src" / "lib.rs", RUNTIME)
    for variant, (dependencies, render) in variants.items():
        write(out / variant / "Cargo.toml", manifest(variant, dependencies))
        source = PRELUDE + "\n".join(render(n, c) for n, c in zip(names, counts))
        write(out / variant / "src" / "lib.rs", source)

    statements = sum(counts)
    print(f"{args.functions} functions, {statements} statements "
          f"({min(counts)} to {max(counts)} per function) in {out}")


if __name__ == "__main__":
    main()
