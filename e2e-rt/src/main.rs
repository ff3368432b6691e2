//! `#[quarn::main]` of a runtime built with `rt` alone: the current-thread
//! flavor has to be asked for, since the default one is not there.
//!
//! Run it with `cargo run --manifest-path e2e-rt/Cargo.toml`.

#[quarn::main(flavor = "current_thread")]
async fn main() {
    let handle = quarn::runtime::Handle::current();
    let answer = quarn::spawn(async { 6 * 7 }).await.unwrap();
    println!("{:?} runtime, answer {answer}", handle.flavor());
}
