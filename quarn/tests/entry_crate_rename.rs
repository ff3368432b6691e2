//! `crate = "..."` for a runtime imported under another name.

extern crate quarn as quarn1;

// A local module takes the runtime's own name, so code generated with the
// default path `quarn::...` would not compile here.
#[allow(dead_code)]
mod quarn {}

use quarn1::runtime::{Handle, RuntimeFlavor};

#[quarn1::test(crate = "quarn1")]
async fn a_test_reaches_the_runtime_through_the_given_path() {
    assert_eq!(Handle::current().flavor(), RuntimeFlavor::CurrentThread);
}

#[quarn1::test(crate = "::quarn1", flavor = "multi_thread", worker_threads = 2)]
async fn a_rooted_path_works_too() {
    assert_eq!(Handle::current().worker_count(), 2);
}

#[quarn1::main(crate = "quarn1")]
async fn blocking_helper() -> u8 {
    quarn1::spawn(async { 5 }).await.unwrap()
}

#[test]
fn main_reaches_the_runtime_through_the_given_path() {
    assert_eq!(blocking_helper(), 5);
}
