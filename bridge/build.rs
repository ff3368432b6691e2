//! Builds the C++ core with CMake into OUT_DIR and links it statically.
//! Needs only cmake and a C++ compiler (`CXX` if set).

use std::env;
use std::path::{Path, PathBuf};
use std::process::Command;

fn main() {
    let manifest_dir = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let core_root = manifest_dir.parent().expect("the core lives beside the bridge").to_path_buf();
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let build_dir = out_dir.join("core");

    // Only the core's sources and build description (CMakeLists.txt and
    // cmake/) matter; nothing else makes Cargo run this again, so
    // `cargo test` after `cargo build` rebuilds nothing.
    println!("cargo:rerun-if-changed={}", core_root.join("src").display());
    println!("cargo:rerun-if-changed={}", core_root.join("CMakeLists.txt").display());
    println!("cargo:rerun-if-changed={}", core_root.join("cmake").display());
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=CXX");

    let mut configure = Command::new("cmake");
    configure
        .arg("-S")
        .arg(&core_root)
        .arg("-B")
        .arg(&build_dir)
        .arg("-DQUARN_BUILD_TESTS=OFF")
        .arg("-DQUARN_BUILD_BENCHMARKS=OFF")
        .arg("-DCMAKE_BUILD_TYPE=Release");
    if !build_dir.join("CMakeCache.txt").exists() && ninja_available() {
        configure.arg("-G").arg("Ninja");
    }
    if let Some(cxx) = env::var_os("CXX").filter(|cxx| !cxx.is_empty()) {
        let mut define = std::ffi::OsString::from("-DCMAKE_CXX_COMPILER=");
        define.push(cxx);
        configure.arg(define);
    }
    run(&mut configure, "configure the C++ core");

    let mut build = Command::new("cmake");
    build.arg("--build").arg(&build_dir).arg("--target").arg("quarn_core");
    if let Ok(jobs) = env::var("NUM_JOBS") {
        build.arg("--parallel").arg(jobs);
    }
    run(&mut build, "build the C++ core");

    println!("cargo:rustc-link-search=native={}", library_dir(&build_dir).display());
    println!("cargo:rustc-link-lib=static=quarn_core");
    let cxx_runtime = match env::var("CARGO_CFG_TARGET_VENDOR").as_deref() {
        Ok("apple") => "c++",
        _ => "stdc++",
    };
    println!("cargo:rustc-link-lib=dylib={cxx_runtime}");
}

fn ninja_available() -> bool {
    Command::new("ninja")
        .arg("--version")
        .output()
        .map(|output| output.status.success())
        .unwrap_or(false)
}

/// Where the static library lands: the build directory itself for
/// single-configuration generators.
fn library_dir(build_dir: &Path) -> PathBuf {
    let release = build_dir.join("Release");
    if release.join("quarn_core.lib").exists() || release.join("libquarn_core.a").exists() {
        release
    } else {
        build_dir.to_path_buf()
    }
}

/// Runs a CMake step with its output captured, so that nothing it prints
/// can be mistaken for an instruction to Cargo; shows it only on failure.
fn run(command: &mut Command, what: &str) {
    let output = match command.output() {
        Ok(output) => output,
        Err(error) => panic!(
            "quarn-macros needs cmake and a C++ compiler to {what}: cannot run {command:?}: {error}"
        ),
    };
    if !output.status.success() {
        eprintln!("{}", String::from_utf8_lossy(&output.stdout));
        eprintln!("{}", String::from_utf8_lossy(&output.stderr));
        panic!("failed to {what}: {command:?} exited with {}", output.status);
    }
}
