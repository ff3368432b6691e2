//@ features: rt-multi-thread
//@ test
// Tests default to the current-thread flavor, which has no workers.
#[quarn::test(worker_threads = 2)]
async fn counts() {}
