//@ features: rt-multi-thread
// `main` defaults to the multi-thread flavor, whose clock cannot start
// paused; the message stands at the `true`.
#[quarn::main(start_paused = true)]
async fn main() {}
