//@ features: rt-multi-thread
// A former flavor name gets a hint at the literal.
#[quarn::main(flavor = "single_thread")]
async fn main() {}
