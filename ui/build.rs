//! Turns every case under cases/ into one test function, so that the test
//! harness runs the cases in parallel and reports each by name.

use std::env;
use std::fmt::Write as _;
use std::fs;
use std::path::PathBuf;

fn main() {
    let cases = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").unwrap()).join("cases");
    println!("cargo:rerun-if-changed={}", cases.display());
    let mut names: Vec<String> = fs::read_dir(&cases)
        .unwrap_or_else(|error| panic!("cannot read {}: {error}", cases.display()))
        .filter_map(|entry| {
            let path = entry.ok()?.path();
            if path.extension()? != "rs" {
                return None;
            }
            Some(path.file_stem()?.to_str()?.to_owned())
        })
        .collect();
    names.sort();
    let mut tests = String::new();
    for name in &names {
        assert!(
            !name.is_empty() && name.chars().all(|ch| ch.is_ascii_alphanumeric() || ch == '_'),
            "case file names must be Rust identifiers: {name}.rs"
        );
        writeln!(tests, "#[test]\nfn {name}() {{\n    quarn_ui::run_case(\"{name}\");\n}}").unwrap();
    }
    let out = PathBuf::from(env::var_os("OUT_DIR").unwrap()).join("cases.rs");
    fs::write(out, tests).unwrap();
}
