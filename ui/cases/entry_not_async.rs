//@ features: rt-multi-thread
// Reported at `fn` whatever the arguments say.
#[quarn::main(foo)]
fn main() {}
