//@ features: rt-multi-thread
#[quarn::main(flavor = current_thread)]
async fn main() {}
