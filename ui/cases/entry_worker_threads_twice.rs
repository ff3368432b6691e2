//@ features: rt-multi-thread
// The second occurrence is refused whatever its value, at its literal.
#[quarn::main(worker_threads = 2, worker_threads = "many")]
async fn main() {}
