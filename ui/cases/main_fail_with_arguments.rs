// Arguments make no difference: they are not even read.
#[quarn::main(flavor = "multi_thread", worker_threads = 2, start_paused = true)]
async fn main() {}
