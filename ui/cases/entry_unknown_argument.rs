//@ features: rt-multi-thread
// The message spans the whole argument, key to value.
#[quarn::main(flavor = "current_thread", workers = 4)]
async fn main() {}
