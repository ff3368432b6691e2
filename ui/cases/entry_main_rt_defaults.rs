//@ features: rt
// Without the multi-thread runtime, `main`'s default flavor is not
// available: the error stands at the attribute.
#[quarn::main]
async fn main() {}
