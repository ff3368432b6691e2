//@ test
// Arguments are not read, and the struct is gone: the second `Fixture`
// does not clash with it.
#[quarn::test(flavor = "current_thread", crate = "quarn")]
struct Fixture {
    answer: u32,
}

struct Fixture;

#[test]
fn uses_the_fixture() {
    let _fixture = Fixture;
}
