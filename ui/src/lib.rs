//! A compile-fail suite without crate dependencies.
//!
//! Each case is `cases/<name>.rs` with the compiler's expected diagnostics
//! in `cases/<name>.stderr`. Header lines choose how the case is compiled:
//!
//! ```text
//! //@ features: rt, rt-multi-thread   features of quarn (none if absent)
//! //@ test                             compile with --test
//! ```
//!
//! For each feature set a small generated Cargo project under the target
//! directory builds `quarn` (and through it `quarn-macros`); the case is then
//! given to `rustc` directly against those artifacts. Its stderr is
//! normalised (paths replaced, the closing summary dropped) and compared.
//! `QUARN_UI_BLESS=1` writes the actual output into the `.stderr` files.

use std::collections::HashMap;
use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::{Arc, Mutex, OnceLock};

const MANIFEST_DIR: &str = env!("CARGO_MANIFEST_DIR");

/// The rlib of `quarn` for one feature set and the directory of its
/// dependencies (`quarn-macros` among them).
#[derive(Clone, Debug)]
struct Artifacts {
    quarn_rlib: PathBuf,
    deps_dir: PathBuf,
}

/// How one case is compiled, read from its header lines.
#[derive(Debug, Default, PartialEq)]
pub struct Header {
    pub features: Vec<String>,
    pub test: bool,
}

/// Reads the `//@` lines at the top of a case.
pub fn parse_header(source: &str) -> Result<Header, String> {
    let mut header = Header::default();
    for line in source.lines() {
        let Some(directive) = line.trim_start().strip_prefix("//@") else {
            break;
        };
        let directive = directive.trim();
        if directive == "test" {
            header.test = true;
        } else if let Some(list) = directive.strip_prefix("features:") {
            header.features = list
                .split(|ch: char| ch == ',' || ch.is_whitespace())
                .filter(|feature| !feature.is_empty() && *feature != "none")
                .map(str::to_owned)
                .collect();
            header.features.sort();
            header.features.dedup();
        } else {
            return Err(format!("unknown directive `//@ {directive}`"));
        }
    }
    Ok(header)
}

/// Compiles `cases/<name>.rs` and compares its diagnostics with
/// `cases/<name>.stderr`; panics with a diff when they differ.
pub fn run_case(name: &str) {
    let cases_dir = Path::new(MANIFEST_DIR).join("cases");
    let source_path = cases_dir.join(format!("{name}.rs"));
    let expected_path = cases_dir.join(format!("{name}.stderr"));
    let source = fs::read_to_string(&source_path)
        .unwrap_or_else(|error| panic!("cannot read {}: {error}", source_path.display()));
    let header = parse_header(&source).unwrap_or_else(|error| panic!("{name}.rs: {error}"));
    let artifacts = artifacts_for(&header.features).unwrap_or_else(|error| panic!("{error}"));

    let out_dir = suite_dir().join("out").join(name);
    fs::create_dir_all(&out_dir).expect("create the output directory");
    let mut rustc = Command::new(rustc_path());
    rustc
        .arg("--edition=2021")
        .arg("--crate-name")
        .arg(name)
        .arg("--crate-type=bin")
        .arg("--emit=metadata")
        .arg("--error-format=human")
        .arg("--color=never")
        .arg("--diagnostic-width=100")
        .arg("--out-dir")
        .arg(&out_dir)
        .arg("--extern")
        .arg(format!("quarn={}", artifacts.quarn_rlib.display()))
        .arg("-L")
        .arg(format!("dependency={}", artifacts.deps_dir.display()));
    if header.test {
        rustc.arg("--test");
    }
    rustc.arg(&source_path);
    let output = rustc.output().unwrap_or_else(|error| panic!("cannot run rustc: {error}"));
    let actual = normalize(&String::from_utf8_lossy(&output.stderr), &cases_dir);

    if env::var_os("QUARN_UI_BLESS").is_some_and(|value| value == "1") {
        fs::write(&expected_path, &actual)
            .unwrap_or_else(|error| panic!("cannot write {}: {error}", expected_path.display()));
    } else {
        let expected = fs::read_to_string(&expected_path).unwrap_or_default();
        if expected != actual {
            panic!(
                "{name}: diagnostics differ from {name}.stderr (- expected, + actual; \
                 QUARN_UI_BLESS=1 rewrites the file):\n{}",
                diff(&expected, &actual)
            );
        }
    }
    assert!(!output.status.success(), "{name}: compiled, but every case must fail to compile");
}

/// Rewrites what depends on the machine and drops the closing summary:
/// the cases directory becomes `$DIR`, the repository `$WORKSPACE`, the
/// standard library's sources `$RUST`.
pub fn normalize(stderr: &str, cases_dir: &Path) -> String {
    let cases = format!("{}/", cases_dir.display());
    let workspace = format!("{}/", Path::new(MANIFEST_DIR).parent().unwrap().display());
    let mut lines = Vec::new();
    for line in stderr.lines() {
        if line.starts_with("error: aborting due to")
            || line.starts_with("For more information about")
            || line.starts_with("Some errors have detailed explanations")
            || (line.starts_with("warning: ") && line.ends_with(" emitted"))
        {
            continue;
        }
        let line = line.replace(&cases, "$DIR/").replace(&workspace, "$WORKSPACE/");
        lines.push(normalize_std_path(&line));
    }
    while lines.last().is_some_and(|line| line.trim().is_empty()) {
        lines.pop();
    }
    let mut text = lines.join("\n");
    text.push('\n');
    text
}

/// `/rustc/<commit>/library/...` (or a sysroot's copy) becomes `$RUST/...`.
fn normalize_std_path(line: &str) -> String {
    for marker in ["/rustc/", "/lib/rustlib/src/rust/"] {
        if let Some(start) = line.find(marker) {
            if let Some(library) = line[start..].find("/library/") {
                let path_start = line[..start].rfind(' ').map_or(0, |space| space + 1);
                return format!("{}$RUST{}", &line[..path_start], &line[start + library..]);
            }
        }
    }
    line.to_owned()
}

/// A line diff (longest common subsequence): ` ` common, `-` expected
/// only, `+` actual only.
pub fn diff(expected: &str, actual: &str) -> String {
    let old: Vec<&str> = expected.lines().collect();
    let new: Vec<&str> = actual.lines().collect();
    let mut common = vec![vec![0usize; new.len() + 1]; old.len() + 1];
    for i in (0..old.len()).rev() {
        for j in (0..new.len()).rev() {
            common[i][j] = if old[i] == new[j] {
                common[i + 1][j + 1] + 1
            } else {
                common[i + 1][j].max(common[i][j + 1])
            };
        }
    }
    let (mut i, mut j) = (0, 0);
    let mut out = String::new();
    while i < old.len() || j < new.len() {
        if i < old.len() && j < new.len() && old[i] == new[j] {
            out += &format!(" {}\n", old[i]);
            i += 1;
            j += 1;
        } else if i < old.len() && (j == new.len() || common[i + 1][j] >= common[i][j + 1]) {
            out += &format!("-{}\n", old[i]);
            i += 1;
        } else {
            out += &format!("+{}\n", new[j]);
            j += 1;
        }
    }
    out
}

fn rustc_path() -> PathBuf {
    env::var_os("RUSTC").map_or_else(|| PathBuf::from("rustc"), PathBuf::from)
}

fn cargo_path() -> PathBuf {
    env::var_os("CARGO").map_or_else(|| PathBuf::from("cargo"), PathBuf::from)
}

/// `<target>/quarn-ui`, found from the test executable at
/// `<target>/<profile>/deps/ui-<hash>`.
fn suite_dir() -> PathBuf {
    let exe = env::current_exe().expect("the test executable's path");
    let target = exe.ancestors().nth(3).expect("the test runs from <target>/<profile>/deps");
    target.join("quarn-ui")
}

/// Builds `quarn` once per feature set; later cases reuse the result.
fn artifacts_for(features: &[String]) -> Result<Artifacts, String> {
    type Slot = Arc<OnceLock<Result<Artifacts, String>>>;
    static SLOTS: OnceLock<Mutex<HashMap<Vec<String>, Slot>>> = OnceLock::new();
    let slot = SLOTS
        .get_or_init(Default::default)
        .lock()
        .unwrap_or_else(|poisoned| poisoned.into_inner())
        .entry(features.to_vec())
        .or_default()
        .clone();
    slot.get_or_init(|| build_quarn(features)).clone()
}

fn build_quarn(features: &[String]) -> Result<Artifacts, String> {
    let workspace = Path::new(MANIFEST_DIR).parent().unwrap();
    let key = if features.is_empty() { "none".to_owned() } else { features.join("+") };
    let project = suite_dir().join("projects").join(&key);
    let target_dir = suite_dir().join("target");
    fs::create_dir_all(&project).map_err(|error| format!("cannot create {}: {error}", project.display()))?;
    let feature_list: Vec<String> = features.iter().map(|feature| format!("{feature:?}")).collect();
    let manifest = format!(
        "[package]\nname = \"quarn-ui-{name}\"\nversion = \"0.0.0\"\nedition = \"2021\"\npublish = false\n\n\
         [lib]\npath = \"lib.rs\"\n\n\
         [dependencies]\nquarn = {{ path = {path:?}, default-features = false, features = [{features}] }}\n\n\
         [workspace]\n",
        name = key.replace('+', "-"),
        path = workspace.join("quarn").display().to_string(),
        features = feature_list.join(", "),
    );
    let write = |file: &str, contents: &str| {
        let path = project.join(file);
        // Rewriting an unchanged file would make Cargo look again for nothing.
        if fs::read_to_string(&path).ok().as_deref() != Some(contents) {
            fs::write(&path, contents).map_err(|error| format!("cannot write {}: {error}", path.display()))?;
        }
        Ok::<(), String>(())
    };
    write("Cargo.toml", &manifest)?;
    write("lib.rs", "")?;

    let output = Command::new(cargo_path())
        .arg("build")
        .arg("--quiet")
        .arg("--message-format=json-render-diagnostics")
        .arg("--manifest-path")
        .arg(project.join("Cargo.toml"))
        .env("CARGO_TARGET_DIR", &target_dir)
        .output()
        .map_err(|error| format!("cannot run cargo: {error}"))?;
    if !output.status.success() {
        return Err(format!(
            "building quarn with features [{}] failed:\n{}",
            features.join(", "),
            String::from_utf8_lossy(&output.stderr)
        ));
    }
    let stdout = String::from_utf8_lossy(&output.stdout);
    let quarn_rlib = stdout
        .lines()
        .filter(|line| line.contains("\"reason\":\"compiler-artifact\""))
        .filter(|line| json_string_after(line, "\"target\":{").is_some_and(|target| target_name(&target) == "quarn"))
        .flat_map(|line| json_strings_in_array(line, "\"filenames\":["))
        .find(|file| file.ends_with(".rlib"))
        .map(PathBuf::from)
        .ok_or_else(|| "cargo reported no rlib for quarn".to_owned())?;
    let deps_dir = quarn_rlib.parent().unwrap().to_path_buf();
    Ok(Artifacts { quarn_rlib, deps_dir })
}

/// The text of a JSON object that starts right after `marker`, up to its
/// end (good enough for the flat `target` object of Cargo's messages).
fn json_string_after(line: &str, marker: &str) -> Option<String> {
    let start = line.find(marker)? + marker.len();
    let end = line[start..].find('}')?;
    Some(line[start..start + end].to_owned())
}

fn target_name(target: &str) -> String {
    let marker = "\"name\":\"";
    target.find(marker).map_or_else(String::new, |start| read_json_string(&target[start + marker.len()..]).0)
}

/// The strings of the JSON array that starts right after `marker`.
fn json_strings_in_array(line: &str, marker: &str) -> Vec<String> {
    let mut strings = Vec::new();
    let Some(start) = line.find(marker) else { return strings };
    let mut rest = &line[start + marker.len()..];
    while let Some(quote) = rest.strip_prefix('"') {
        let (value, used) = read_json_string(quote);
        strings.push(value);
        rest = quote[used..].trim_start_matches(',');
    }
    strings
}

/// Reads a JSON string body up to its closing quote; returns the value and
/// the bytes consumed, closing quote included.
fn read_json_string(text: &str) -> (String, usize) {
    let mut value = String::new();
    let mut chars = text.char_indices();
    while let Some((at, ch)) = chars.next() {
        match ch {
            '"' => return (value, at + 1),
            '\\' => match chars.next() {
                Some((_, 'n')) => value.push('\n'),
                Some((_, 't')) => value.push('\t'),
                Some((_, other)) => value.push(other),
                None => break,
            },
            _ => value.push(ch),
        }
    }
    (value, text.len())
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn header_directives() {
        let header = parse_header("//@ features: rt-multi-thread, rt\n//@ test\nfn main() {}\n//@ test").unwrap();
        assert_eq!(header, Header { features: vec!["rt".into(), "rt-multi-thread".into()], test: true });
        assert_eq!(parse_header("//@ features: none\n").unwrap(), Header::default());
        assert!(parse_header("//@ feature: rt\n").is_err());
    }

    #[test]
    fn normalization_replaces_paths_and_drops_the_summary() {
        let cases = Path::new("/home/me/ui/cases");
        let stderr = "error: boom\n --> /home/me/ui/cases/x.rs:1:1\n\
                      ::: /rustc/0123abcd/library/core/src/macros/mod.rs:9:1\n\n\
                      error: aborting due to 2 previous errors\n\n\
                      For more information about this error, try `rustc --explain E0425`.\n";
        assert_eq!(
            normalize(stderr, cases),
            "error: boom\n --> $DIR/x.rs:1:1\n::: $RUST/library/core/src/macros/mod.rs:9:1\n"
        );
    }

    #[test]
    fn diff_marks_changed_lines() {
        assert_eq!(diff("a\nb\nc\n", "a\nx\nc\n"), " a\n-b\n+x\n c\n");
        assert_eq!(diff("", "a\n"), "+a\n");
    }

    #[test]
    fn cargo_message_fields() {
        let line = r#"{"reason":"compiler-artifact","package_id":"path+file:///w/quarn#0.1.0","target":{"kind":["lib"],"name":"quarn","src_path":"/w/quarn/src/lib.rs"},"filenames":["/t/debug/deps/libquarn-1.rlib","/t/debug/deps/libquarn-1.rmeta"],"fresh":true}"#;
        assert_eq!(target_name(&json_string_after(line, "\"target\":{").unwrap()), "quarn");
        assert_eq!(
            json_strings_in_array(line, "\"filenames\":["),
            ["/t/debug/deps/libquarn-1.rlib", "/t/debug/deps/libquarn-1.rmeta"]
        );
    }
}
