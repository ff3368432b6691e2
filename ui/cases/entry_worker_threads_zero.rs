//@ features: rt-multi-thread
#[quarn::main(worker_threads = 0)]
async fn main() {}
