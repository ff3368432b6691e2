//@ features: rt-multi-thread
// The flavor is checked against the two names; the function is still
// expanded (current-thread, nothing else set), so this is the only error.
#[quarn::main(flavor = "single_threaded")]
async fn main() {
    println!("expanded anyway");
}
