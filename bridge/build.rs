//! Compiles the C++ core into OUT_DIR and links it statically: the
//! translation units listed in the core's `src/sources.txt`, each with its
//! flags, in parallel within the jobs Cargo grants. Needs a C++17 compiler
//! (`CXX` if set, else `c++`; `CXXFLAGS` are added after the unit's own
//! flags, of which those after a word `gcc:` go to g++ alone) and `ar`
//! (`AR` if set).
//!
//! Every run compiles from scratch into fixed paths, so a failed or
//! interrupted build leaves nothing that a later one reads, and a change of
//! `CXX`, `CXXFLAGS` or `AR` makes Cargo run this again with the new ones.
//!
//! A user's first build compiles this script too, and rustc generates code
//! here for every generic or inline std helper it uses (a line iterator and
//! its pattern searchers alone cost more than the rest of the script), so it
//! is one loop over the list on plain strings and byte scans, with no
//! threads: children are spawned and waited for by hand. The strings that
//! last the run are leaked as `&'static str`: the script ends right after,
//! and a string held on the stack costs drop code on every path that could
//! unwind.

use std::env;
use std::fmt::Arguments;
use std::fs;
use std::path::Path;
use std::process::{self, Child, Command, Stdio};

const NEEDS_COMPILER: &str =
    "a C++17 compiler: install g++ or clang++ (Debian: apt-get install g++), or set CXX";
const NEEDS_ARCHIVER: &str =
    "an archiver: install binutils (Debian: apt-get install binutils), or set AR";

/// A tool that is running, and what it does, for the messages.
struct Job {
    child: Child,
    what: &'static str,
}

fn main() {
    let bridge_dir = required_env("CARGO_MANIFEST_DIR");
    let out_dir = required_env("OUT_DIR");
    let core_root = match Path::new(bridge_dir).parent() {
        Some(root) => root.to_str(),
        None => None,
    };
    let Some(core_root) = core_root else {
        fail(format_args!("the core lives beside the bridge, above {bridge_dir}"))
    };
    let core_src = joined(&[core_root, "/src"]);

    // Only the core's sources matter; nothing else makes Cargo run this
    // again, so `cargo test` after `cargo build` rebuilds nothing.
    println!(
        "cargo:rerun-if-changed={core_src}\ncargo:rerun-if-changed=build.rs\ncargo:rerun-if-env-changed=CXX\n\
         cargo:rerun-if-env-changed=CXXFLAGS\ncargo:rerun-if-env-changed=AR"
    );

    let sources_list = joined(&[core_src, "/sources.txt"]);
    let list: &str = match fs::read_to_string(sources_list) {
        Ok(list) => list.leak(),
        Err(error) => fail(format_args!("cannot read {sources_list}: {error}")),
    };
    let compiler = tool_from_env("CXX", "c++");
    let gcc = is_gcc(compiler);
    let extra_flags: &str = match env::var("CXXFLAGS") {
        Ok(flags) => flags.leak(),
        Err(_) => "",
    };
    let parallel = job_count();
    // The archive's command is made now and takes each object as it is
    // planned.
    let library = joined(&[out_dir, "/libquarn_core.a"]);
    let archiver = tool_from_env("AR", "ar");
    let mut archive = tool_command(archiver);
    archive.arg("crs").arg(library);

    // In `sources.txt`, a line `[name flags...]` starts a unit, the source
    // lines after it belong to it, `#` starts a comment, and the `[tools]`
    // section is for tests and tools only. Each unit becomes a file of
    // #includes of its sources, compiled as soon as the next header or the
    // end of the list ends it, while later ones are still being read.
    // Every job started, in order; those before `finished` are done.
    let mut running: Vec<Option<Job>> = Vec::new();
    let mut finished = 0;
    // The header of the unit being read, its #includes, and whether the
    // lines read are the tools' section.
    let mut unit: Option<&str> = None;
    let mut unit_text = String::new();
    let include_prefix = joined(&["#include \"", core_src, "/"]);
    let mut in_tools = false;
    let mut list_at = 0;
    loop {
        let line = next_piece(list, &mut list_at, is_line_break);
        let header = match line {
            Some(line) if matches!(line.as_bytes(), [b'[', .., b']']) => Some(&line[1..line.len() - 1]),
            _ => None,
        };
        if line.is_none() || header.is_some() {
            if let Some(unit) = unit.take() {
                let mut unit_at = 0;
                let name = next_piece(unit, &mut unit_at, u8::is_ascii_whitespace).unwrap_or_default();
                let unit_file = joined(&[out_dir, "/", name, ".cpp"]);
                if let Err(error) = fs::write(unit_file, unit_text.as_bytes()) {
                    fail(format_args!("cannot write {unit_file}: {error}"));
                }
                unit_text.clear();
                let object = joined(&[out_dir, "/", name, ".o"]);
                let mut compile = tool_command(compiler);
                compile.arg("-std=c++17").arg("-fPIC").arg("-DNDEBUG").arg("-I").arg(core_src);
                // The flags after `gcc:` are g++'s own.
                while let Some(flag) = next_piece(unit, &mut unit_at, u8::is_ascii_whitespace) {
                    if flag == "gcc:" {
                        if !gcc {
                            break;
                        }
                    } else {
                        compile.arg(flag);
                    }
                }
                let mut extra_at = 0;
                while let Some(flag) = next_piece(extra_flags, &mut extra_at, u8::is_ascii_whitespace) {
                    compile.arg(flag);
                }
                compile.arg("-c").arg(unit_file).arg("-o").arg(object);
                if running.len() - finished == parallel {
                    finish_oldest(&mut running, &mut finished, compiler);
                }
                let what = joined(&["compile the core's unit ", name]);
                running.push(Some(start(compile, what, compiler, NEEDS_COMPILER)));
                archive.arg(object);
            }
        }
        let Some(line) = line else { break };
        if let Some(header) = header {
            in_tools = matches!(next_piece(header, &mut 0, u8::is_ascii_whitespace), Some("tools"));
            if !in_tools {
                unit = Some(header);
            }
        } else if line.as_bytes()[0] != b'#' && !in_tools {
            if unit.is_none() {
                fail(format_args!("src/sources.txt: {line} comes before any unit"));
            }
            unit_text.push_str(include_prefix);
            unit_text.push_str(line);
            unit_text.push_str("\"\n");
        }
    }
    while finished < running.len() {
        finish_oldest(&mut running, &mut finished, compiler);
    }

    // `ar r` adds to an existing archive: start from none.
    let _ = fs::remove_file(library);
    running.push(Some(start(archive, "archive the core", archiver, NEEDS_ARCHIVER)));
    finish_oldest(&mut running, &mut finished, archiver);

    let cxx_runtime = match env::var("CARGO_CFG_TARGET_VENDOR") {
        Ok(vendor) if vendor.as_str() == "apple" => "c++",
        _ => "stdc++",
    };
    println!(
        "cargo:rustc-link-search=native={out_dir}\ncargo:rustc-link-lib=static=quarn_core\n\
         cargo:rustc-link-lib=dylib={cxx_runtime}"
    );
}

fn is_line_break(byte: &u8) -> bool {
    *byte == b'\n'
}

/// Skips ASCII whitespace from `*at`, takes the text up to the next byte
/// that `ends` accepts (a line break for a line, whitespace for a word),
/// without trailing whitespace, and moves `*at` past it; `None` when only
/// whitespace is left. Blank lines are thus skipped like leading spaces.
fn next_piece<'a>(text: &'a str, at: &mut usize, ends: fn(&u8) -> bool) -> Option<&'a str> {
    let bytes = text.as_bytes();
    let mut start = *at;
    while start < bytes.len() && bytes[start].is_ascii_whitespace() {
        start += 1;
    }
    if start == bytes.len() {
        *at = start;
        return None;
    }
    let mut end = start;
    while end < bytes.len() && !ends(&bytes[end]) {
        end += 1;
    }
    *at = end;
    while bytes[end - 1].is_ascii_whitespace() {
        end -= 1;
    }
    Some(&text[start..end])
}

/// `parts` one after the other, kept for the rest of the run.
fn joined(parts: &[&str]) -> &'static str {
    let mut text = String::new();
    let mut at = 0;
    while at < parts.len() {
        text.push_str(parts[at]);
        at += 1;
    }
    text.leak()
}

fn required_env(variable: &str) -> &'static str {
    match env::var(variable) {
        Ok(value) => value.leak(),
        Err(error) => fail(format_args!("{variable}: {error}")),
    }
}

/// The jobs Cargo grants (`NUM_JOBS`, a decimal count), at least 1. Read
/// by hand: `str::parse` brings its generic digit parser into this
/// script's compile.
fn job_count() -> usize {
    let digits = match env::var("NUM_JOBS") {
        Ok(jobs) => jobs.leak().as_bytes(),
        Err(_) => return 1,
    };
    let mut at = if !digits.is_empty() && digits[0] == b'+' { 1 } else { 0 };
    if at == digits.len() {
        return 1;
    }
    let mut count: usize = 0;
    while at < digits.len() {
        let digit = digits[at].wrapping_sub(b'0') as usize;
        if digit > 9 || count > (usize::MAX - digit) / 10 {
            return 1;
        }
        count = count * 10 + digit;
        at += 1;
    }
    if count == 0 {
        1
    } else {
        count
    }
}

/// A tool named by a variable, else `default`: its program and the
/// arguments it starts with, such as `ccache g++` given as the compiler.
fn tool_from_env(variable: &str, default: &'static str) -> &'static str {
    match env::var(variable) {
        Ok(value) if next_piece(&value, &mut 0, u8::is_ascii_whitespace).is_some() => value.leak(),
        _ => default,
    }
}

/// Whether the compiler is g++, which takes the flags of a unit after
/// `gcc:` that clang++ refuses: its `--version` names the Free Software
/// Foundation. A compiler that does not run is none; its compile says so.
fn is_gcc(compiler: &str) -> bool {
    let mut probe = tool_command(compiler);
    probe.arg("--version").stdin(Stdio::null());
    let Ok(output) = probe.output() else { return false };
    let text = output.stdout.as_slice();
    let name = b"Free Software Foundation";
    let mut at = 0;
    while at + name.len() <= text.len() {
        if &text[at..at + name.len()] == name {
            return true;
        }
        at += 1;
    }
    false
}

fn tool_command(tool: &str) -> Command {
    let mut at = 0;
    let mut command = Command::new(program(tool));
    next_piece(tool, &mut at, u8::is_ascii_whitespace);
    while let Some(argument) = next_piece(tool, &mut at, u8::is_ascii_whitespace) {
        command.arg(argument);
    }
    command
}

fn program(tool: &str) -> &str {
    next_piece(tool, &mut 0, u8::is_ascii_whitespace).unwrap_or_default()
}

/// Starts `command` with its output captured, so that nothing it prints can
/// be mistaken for an instruction to Cargo. `needs` says what to install
/// when the tool's program is missing.
fn start(mut command: Command, what: &'static str, tool: &str, needs: &str) -> Job {
    command.stdout(Stdio::piped()).stderr(Stdio::piped());
    match command.spawn() {
        Ok(child) => Job { child, what },
        // ENOENT (and Windows' ERROR_FILE_NOT_FOUND): asking `kind()`
        // would bring the table of every error code into this compile.
        Err(error) if matches!(error.raw_os_error(), Some(2)) => {
            fail(format_args!("`{}` was not found; quarn-macros needs {needs}", program(tool)))
        }
        Err(error) => fail(format_args!("cannot run {command:?} to {what}: {error}")),
    }
}

/// Waits for the oldest job still running, `running[*finished]`; if it
/// failed, shows its output, stops the others and ends the build.
fn finish_oldest(running: &mut [Option<Job>], finished: &mut usize, tool: &str) {
    let Some(job) = running[*finished].take() else { return };
    *finished += 1;
    let output = match job.child.wait_with_output() {
        Ok(output) => output,
        Err(error) => fail(format_args!("failed to {}: {error}", job.what)),
    };
    if !output.status.success() {
        eprintln!("{}", String::from_utf8_lossy(&output.stdout));
        eprintln!("{}", String::from_utf8_lossy(&output.stderr));
        let mut at = *finished;
        while at < running.len() {
            if let Some(other) = &mut running[at] {
                let _ = other.child.kill();
                let _ = other.child.wait();
            }
            at += 1;
        }
        fail(format_args!("failed to {}: {} exited with {}", job.what, program(tool), output.status));
    }
}

/// Ends the build script with one line that says what went wrong.
fn fail(message: Arguments) -> ! {
    eprintln!("error: {message}");
    process::exit(1);
}
