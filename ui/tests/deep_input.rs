//! Deep and large input through the macros in the real compiler.
//!
//! The compiler overflows its own stack on nesting a little past 1,000
//! levels in an expression or block and somewhere past 10,000 in a macro's
//! input; each case nests just below that (or is very large instead) and
//! must end in an expansion that compiles or in a clean error, never in a
//! crash, a stack overflow or a panicking macro. The sources are generated
//! here, under the target directory, and checked with `cargo check` in a
//! small project that depends on `quarn`.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

/// What the compiler must say: nothing wrong, or an error with this text.
enum Expect {
    Compiles,
    Error(&'static str),
}

struct Case {
    name: &'static str,
    source: fn() -> String,
    expect: Expect,
}

fn nest(open: &str, middle: &str, close: &str, depth: usize) -> String {
    format!("{}{}{}", open.repeat(depth), middle, close.repeat(depth))
}

/// Expressions and blocks: the compiler's own parser gives out between
/// 1,000 and 1,500 levels of expression, and before 900 of blocks.
const EXPRESSION_DEPTH: usize = 900;
const BLOCK_DEPTH: usize = 450;
/// Token trees in a function-like macro's input, never parsed as Rust: the
/// compiler overflows before 12,000.
const MACRO_INPUT_DEPTH: usize = 9_000;

const CASES: &[Case] = &[
    Case {
        name: "expression_in_a_body",
        source: || {
            format!(
                "#[quarn::main]\nasync fn main() {{ let x = {}; let _ = x; }}\n",
                nest("(", "1", ")", EXPRESSION_DEPTH)
            )
        },
        expect: Expect::Compiles,
    },
    Case {
        name: "blocks_in_a_test_body",
        source: || {
            format!(
                "#[quarn::test]\nasync fn t() {}\nfn main() {{}}\n",
                nest("{", "", "}", BLOCK_DEPTH)
            )
        },
        expect: Expect::Compiles,
    },
    Case {
        name: "parameter_pattern",
        source: || {
            format!(
                "#[quarn::main]\nasync fn main() {{}}\n\
                 #[quarn::main(flavor = \"current_thread\")]\nasync fn f({}: u8) {{}}\n",
                nest("(", "x", ")", EXPRESSION_DEPTH)
            )
        },
        expect: Expect::Error("nesting too deep"),
    },
    Case {
        name: "parameter_type",
        source: || {
            format!(
                "#[quarn::main]\nasync fn main() {{}}\n\
                 #[quarn::main(flavor = \"current_thread\")]\nasync fn f(x: {}) {{}}\n",
                nest("[", "u8", "; 1]", EXPRESSION_DEPTH)
            )
        },
        expect: Expect::Error("nesting too deep"),
    },
    Case {
        name: "attribute_argument",
        source: || {
            format!(
                "#[quarn::main(worker_threads = {})]\nasync fn main() {{}}\n",
                nest("(", "1", ")", EXPRESSION_DEPTH)
            )
        },
        expect: Expect::Error("Must be a literal"),
    },
    Case {
        name: "output_enum_input",
        source: || {
            format!(
                "mod m {{ quarn::select_priv_declare_output_enum!({}); }}\nfn main() {{}}\n",
                nest("(", "", ")", MACRO_INPUT_DEPTH)
            )
        },
        expect: Expect::Compiles,
    },
    Case {
        name: "clean_pattern_input",
        source: || {
            // Handed back as it came (it is too deep to read), so the
            // compiler parses it as a pattern and must manage its depth.
            format!(
                "fn main() {{ let quarn::select_priv_clean_pattern!({}) = 1u8; let _ = x; }}\n",
                nest("(", "ref mut x", ")", EXPRESSION_DEPTH)
            )
        },
        expect: Expect::Compiles,
    },
    Case {
        name: "clean_pattern_tuples",
        source: || {
            format!(
                "fn main() {{ let quarn::select_priv_clean_pattern!({}) = {}; let _ = x; }}\n",
                nest("(", "ref mut x", ",)", EXPRESSION_DEPTH),
                nest("(", "1u8", ",)", EXPRESSION_DEPTH)
            )
        },
        expect: Expect::Compiles,
    },
    Case {
        name: "select_branch_patterns",
        // Through `select!` itself: each pattern reaches the cleaning
        // helper as a matched fragment, an invisible group.
        source: || {
            format!(
                "#[quarn::main]\nasync fn main() {{\n    let got = quarn::select! {{\n        \
                 {} = async {{ 1u8 }} => *x,\n        {} = async {{ 2u8 }} => y,\n    }};\n    \
                 assert!(got > 0);\n}}\n",
                nest("(", "ref x", ")", EXPRESSION_DEPTH),
                nest("(", "y", ")", EXPRESSION_DEPTH)
            )
        },
        expect: Expect::Compiles,
    },
    Case {
        name: "hundred_thousand_statements",
        source: || {
            format!("#[quarn::main]\nasync fn main() {{\n{}}}\n", "let _x = 1;\n".repeat(100_000))
        },
        expect: Expect::Compiles,
    },
    Case {
        name: "ten_megabyte_string_literal",
        source: || {
            format!(
                "#[quarn::main]\nasync fn main() {{ let s = \"{}\"; assert!(!s.is_empty()); }}\n",
                "a".repeat(10_000_000)
            )
        },
        expect: Expect::Compiles,
    },
    Case {
        name: "ten_megabyte_crate_path",
        source: || {
            format!(
                "#[quarn::main(crate = \"{}\")]\nasync fn main() {{}}\n",
                "a".repeat(10_000_000)
            )
        },
        // The path does not resolve; the macro itself must not fail.
        expect: Expect::Error("error[E0433]"),
    },
];

/// What no compile may show, however it ends.
const CRASH_SIGNS: &[&str] = &[
    "overflowed its stack",
    "SIGSEGV",
    "SIGABRT",
    "internal compiler error",
    "panicked",
    "proc macro panicked",
    "terminate called",
];

/// `<target>/quarn-deep`, found from the test executable at
/// `<target>/<profile>/deps/deep_input-<hash>`.
fn work_dir() -> PathBuf {
    let exe = env::current_exe().expect("the test executable's path");
    exe.ancestors().nth(3).expect("the test runs from <target>/<profile>/deps").join("quarn-deep")
}

fn write_if_changed(path: &Path, contents: &str) {
    if fs::read_to_string(path).ok().as_deref() != Some(contents) {
        fs::write(path, contents).unwrap_or_else(|error| panic!("cannot write {}: {error}", path.display()));
    }
}

/// A project with one binary per case, sources generated afresh.
fn write_project(dir: &Path) {
    let quarn = Path::new(env!("CARGO_MANIFEST_DIR")).parent().unwrap().join("quarn");
    fs::create_dir_all(dir.join("src/bin")).expect("create the project");
    write_if_changed(
        &dir.join("Cargo.toml"),
        &format!(
            "[package]\nname = \"quarn-deep\"\nversion = \"0.0.0\"\nedition = \"2021\"\npublish = false\n\n\
             [dependencies]\nquarn = {{ path = {:?}, features = [\"rt-multi-thread\"] }}\n\n[workspace]\n",
            quarn.display().to_string()
        ),
    );
    write_if_changed(&dir.join("src/lib.rs"), "");
    for case in CASES {
        write_if_changed(&dir.join(format!("src/bin/{}.rs", case.name)), &(case.source)());
    }
}

#[test]
fn deep_and_large_input_in_the_compiler() {
    let dir = work_dir();
    write_project(&dir.join("project"));
    let cargo = env::var_os("CARGO").unwrap_or_else(|| "cargo".into());
    let mut failures = Vec::new();
    for case in CASES {
        let output = Command::new(&cargo)
            .arg("check")
            .arg("--quiet")
            .arg("--color=never")
            .arg("--manifest-path")
            .arg(dir.join("project/Cargo.toml"))
            .arg("--bin")
            .arg(case.name)
            .env("CARGO_TARGET_DIR", dir.join("target"))
            .output()
            .unwrap_or_else(|error| panic!("cannot run cargo: {error}"));
        let stderr = String::from_utf8_lossy(&output.stderr);
        let crashed = CRASH_SIGNS.iter().find(|sign| stderr.contains(*sign));
        let verdict = match (&case.expect, output.status.success(), crashed) {
            (_, _, Some(sign)) => Err(format!("crashed (`{sign}`)")),
            (Expect::Compiles, true, None) => Ok(()),
            (Expect::Compiles, false, None) => Err("failed to compile".to_owned()),
            (Expect::Error(_), true, None) => Err("compiled, but an error was expected".to_owned()),
            (Expect::Error(text), false, None) if stderr.contains(text) => Ok(()),
            (Expect::Error(text), false, None) => Err(format!("no error saying `{text}`")),
        };
        if let Err(why) = verdict {
            let shown: String = stderr.chars().take(3_000).collect();
            failures.push(format!("{}: {why}\n{shown}", case.name));
        }
    }
    assert!(failures.is_empty(), "{}", failures.join("\n\n"));
}
