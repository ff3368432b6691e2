//! Compiles the C++ core into OUT_DIR and links it statically: the
//! translation units listed in the core's `src/sources.txt`, each with its
//! flags, in parallel within the jobs Cargo grants. Needs a C++17 compiler
//! (`CXX` if set, else `c++`; `CXXFLAGS` are added after the unit's own
//! flags) and `ar` (`AR` if set).
//!
//! Every run compiles from scratch into fixed paths, so a failed or
//! interrupted build leaves nothing that a later one reads, and a change of
//! `CXX`, `CXXFLAGS` or `AR` makes Cargo run this again with the new ones.

use std::env;
use std::fs;
use std::io::ErrorKind;
use std::path::{Path, PathBuf};
use std::process::{self, Child, Command, Output, Stdio};

/// One translation unit of the core: the sources it includes and its flags.
struct Unit {
    name: String,
    flags: Vec<String>,
    sources: Vec<PathBuf>,
}

fn main() {
    let manifest_dir = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let core_src = manifest_dir.parent().expect("the core lives beside the bridge").join("src");
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let sources_list = core_src.join("sources.txt");

    // Only the core's sources matter; nothing else makes Cargo run this
    // again, so `cargo test` after `cargo build` rebuilds nothing.
    println!("cargo:rerun-if-changed={}", core_src.display());
    println!("cargo:rerun-if-changed=build.rs");
    for variable in ["CXX", "CXXFLAGS", "AR"] {
        println!("cargo:rerun-if-env-changed={variable}");
    }

    let list = fs::read_to_string(&sources_list)
        .unwrap_or_else(|error| fail(&format!("cannot read {}: {error}", sources_list.display())));
    let units = parse_units(&list, &core_src);
    let compiler = command_from_env("CXX", "c++");
    let extra_flags = env::var("CXXFLAGS").unwrap_or_default();

    // Each unit is a file of #includes of its sources, compiled once.
    let mut jobs: Vec<(String, Command)> = Vec::new();
    let mut objects = Vec::new();
    for unit in &units {
        let unit_file = out_dir.join(format!("{}.cpp", unit.name));
        let mut text = String::new();
        for source in &unit.sources {
            text.push_str(&format!("#include \"{}\"\n", source.display()));
        }
        fs::write(&unit_file, text)
            .unwrap_or_else(|error| fail(&format!("cannot write {}: {error}", unit_file.display())));
        let object = out_dir.join(format!("{}.o", unit.name));
        let mut compile = compiler.command();
        compile
            .args(["-std=c++17", "-fPIC", "-DNDEBUG"])
            .arg("-I")
            .arg(&core_src)
            .args(&unit.flags)
            .args(extra_flags.split_whitespace())
            .arg("-c")
            .arg(&unit_file)
            .arg("-o")
            .arg(&object);
        jobs.push((format!("compile the core's unit {}", unit.name), compile));
        objects.push(object);
    }
    let parallel = env::var("NUM_JOBS").ok().and_then(|jobs| jobs.parse().ok()).unwrap_or(1usize);
    run_all(jobs, parallel.max(1), &compiler.program, "a C++17 compiler: install g++ or clang++ (Debian: apt-get install g++), or set CXX");

    let library = out_dir.join("libquarn_core.a");
    // `ar r` adds to an existing archive: start from none.
    let _ = fs::remove_file(&library);
    let archiver = command_from_env("AR", "ar");
    let mut archive = archiver.command();
    archive.arg("crs").arg(&library).args(&objects);
    run_all(
        vec![("archive the core".to_string(), archive)],
        1,
        &archiver.program,
        "an archiver: install binutils (Debian: apt-get install binutils), or set AR",
    );

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=quarn_core");
    let cxx_runtime = match env::var("CARGO_CFG_TARGET_VENDOR").as_deref() {
        Ok("apple") => "c++",
        _ => "stdc++",
    };
    println!("cargo:rustc-link-lib=dylib={cxx_runtime}");
}

/// Reads the units of `sources.txt`: a line `[name flags...]` starts a
/// unit, the source lines after it belong to it, `#` starts a comment, and
/// the `[tools]` section is for tests and tools only.
fn parse_units(list: &str, core_src: &Path) -> Vec<Unit> {
    let mut units: Vec<Unit> = Vec::new();
    let mut in_tools = false;
    for line in list.lines().map(str::trim) {
        if line.is_empty() || line.starts_with('#') {
            continue;
        }
        if let Some(header) = line.strip_prefix('[').and_then(|rest| rest.strip_suffix(']')) {
            let mut words = header.split_whitespace();
            let name = words.next().unwrap_or_default().to_string();
            in_tools = name == "tools";
            if !in_tools {
                units.push(Unit { name, flags: words.map(str::to_string).collect(), sources: Vec::new() });
            }
        } else if !in_tools {
            match units.last_mut() {
                Some(unit) => unit.sources.push(core_src.join(line)),
                None => fail(&format!("src/sources.txt: {line} comes before any unit")),
            }
        }
    }
    units
}

/// A program and the arguments it starts with, such as `ccache g++` given
/// as the compiler.
struct ToolCommand {
    program: String,
    arguments: Vec<String>,
}

impl ToolCommand {
    fn command(&self) -> Command {
        let mut command = Command::new(&self.program);
        command.args(&self.arguments);
        command
    }
}

fn command_from_env(variable: &str, default: &str) -> ToolCommand {
    let value = env::var(variable).ok().filter(|value| !value.trim().is_empty());
    let text = value.as_deref().unwrap_or(default);
    let mut words = text.split_whitespace().map(str::to_string);
    let program = words.next().unwrap_or_else(|| default.to_string());
    ToolCommand { program, arguments: words.collect() }
}

/// Runs the jobs, at most `parallel` at a time, each with its output
/// captured so that nothing it prints can be mistaken for an instruction to
/// Cargo; shows the output of the first that fails and stops there.
/// `needs` says what to install when `program` is missing.
fn run_all(jobs: Vec<(String, Command)>, parallel: usize, program: &str, needs: &str) {
    let mut pending = jobs.into_iter();
    let mut running: Vec<(String, Child)> = Vec::new();
    loop {
        while running.len() < parallel {
            let Some((what, mut command)) = pending.next() else { break };
            command.stdout(Stdio::piped()).stderr(Stdio::piped());
            match command.spawn() {
                Ok(child) => running.push((what, child)),
                Err(error) if error.kind() == ErrorKind::NotFound => {
                    fail(&format!("`{program}` was not found; quarn-macros needs {needs}"))
                }
                Err(error) => fail(&format!("cannot run {command:?} to {what}: {error}")),
            }
        }
        if running.is_empty() {
            return;
        }
        let (what, child) = running.remove(0);
        let output: Output = child
            .wait_with_output()
            .unwrap_or_else(|error| fail(&format!("failed to {what}: {error}")));
        if !output.status.success() {
            eprintln!("{}", String::from_utf8_lossy(&output.stdout));
            eprintln!("{}", String::from_utf8_lossy(&output.stderr));
            for (_, mut other) in running {
                let _ = other.kill();
                let _ = other.wait();
            }
            fail(&format!("failed to {what}: {program} exited with {}", output.status));
        }
    }
}

/// Ends the build script with one line that says what went wrong.
fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    process::exit(1);
}
