//@ features: rt-multi-thread
#[quarn::main(worker_threads = 2 3)]
async fn main() {}
