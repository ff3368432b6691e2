//@ features: rt-multi-thread
// A bare flavor name as a word is answered with how to write it.
#[quarn::main(multi_thread)]
async fn main() {}
