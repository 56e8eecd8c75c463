/* Objects end to end: hand-written type descriptors, lists, zombies, handles, text. */
#include "language.h"

/* Thing: int, float, string. Node: int, Node. Holder: vector of 3 strings, Node. */
__asm__(
    ".data\n.balign 4\n"
    "Thing: .long 5\n"
    "  .long 0, Thing+4, Thing+4, 0, -1\n"
    "  .long 0, Thing+24, Thing+24, 0, -1\n"
    "  .long 3, __tbIntType, __tbFltType, __tbStrType\n"
    "Node: .long 5\n"
    "  .long 0, Node+4, Node+4, 0, -1\n"
    "  .long 0, Node+24, Node+24, 0, -1\n"
    "  .long 2, __tbIntType, Node\n"
    "Strings3: .long 6, 3, __tbStrType\n"
    "Holder: .long 5\n"
    "  .long 0, Holder+4, Holder+4, 0, -1\n"
    "  .long 0, Holder+24, Holder+24, 0, -1\n"
    "  .long 2, Strings3, Node\n"
    ".text\n");
/* Runs the runtime's object system end to end, using type descriptors laid out by hand in the
   assembly above. __tbObjNew appends each object to a list kept per type. Insert calls move
   objects within that list, and First, Next, Prev and Last walk it. Handles map objects to ints
   and back, checked by type. A deleted object that a variable still holds through __tbObjStore
   stays behind as a zombie. Each section writes its outcomes to the debug log or runtime stats and
   deletes all its objects. __MAIN runs the sections in order, so each one starts with empty lists. */
extern tbObjType Thing, Node, Holder;

static tbObject* newThing(int32_t value) {
    tbObject* thing = __tbObjNew(&Thing);
    FIELDS(thing)[0] = (uint32_t)value;
    return thing;
}

static void logOrder(const char* label) {
    tbString* text = S(label);
    /* Walks the Thing list from first to last, appending each object's field 0. */
    for (tbObject* o = __tbObjFirst(&Thing); o; o = __tbObjNext(o))
        text = __tbStrConcat(__tbStrConcat(text, S(" ")), __tbStrFromInt((int32_t)FIELDS(o)[0]));
    _fdebuglog(text);
}

static void listsAndInsert(void) {
    tbObject* a = newThing(1);
    tbObject* b = newThing(2);
    tbObject* c = newThing(3);
    logOrder("created:");
    /* The order goes 1 2 3, then 3 1 2, then back to 1 2 3. Inserting b before or after itself
       leaves the order unchanged. */
    __tbObjInsBefore(c, a);
    logOrder("3 before 1:");
    __tbObjInsAfter(c, b);
    logOrder("3 after 2:");
    __tbObjInsBefore(b, b);
    __tbObjInsAfter(b, b);
    logOrder("2 before itself:");
    logInt("last=", (int32_t)FIELDS(__tbObjLast(&Thing))[0]);
    logInt("before last=", (int32_t)FIELDS(__tbObjPrev(c))[0]);
    /* a is first again after the moves, so it has no previous object. */
    logInt("none before first=", __tbObjPrev(a) == 0);
    __tbObjDeleteEach(&Thing);
    logInt("first after DeleteEach is null=", __tbObjFirst(&Thing) == 0);
}

static void handles(void) {
    tbObject* a = newThing(1);
    tbObject* b = newThing(2);
    int32_t ha = __tbObjToHandle(a);
    /* A handle is assigned the first time one is asked for, and the same value comes back on later
       requests. */
    logInt("handle twice same=", __tbObjToHandle(a) == ha);
    int32_t hb = __tbObjToHandle(b);
    logInt("next handle larger=", hb > ha);
    logInt("object of handle=", __tbObjFromHandle(ha, &Thing) == a);
    /* A handle looked up under the wrong type gives null, as does a handle never issued. */
    logInt("other type gives null=", __tbObjFromHandle(ha, &Node) == 0);
    logInt("unknown handle gives null=", __tbObjFromHandle(hb + 100, &Thing) == 0);
    __tbObjDelete(a);
    logInt("after Delete null=", __tbObjFromHandle(ha, &Thing) == 0);
    /* These log the value itself, so the log shows whether a deleted object and null both give
       handle 0. */
    logInt("deleted has handle 0=", __tbObjToHandle(a));
    logInt("null has handle 0=", __tbObjToHandle(0));
    tbObject* c = newThing(3);
    /* Handles are not reused: a new object's handle is above every earlier one, including the
       handle of the deleted object. */
    logInt("new object's handle above all=", __tbObjToHandle(c) > hb);
    __tbObjDeleteEach(&Thing);
}

static void zombies(void) {
    uint32_t variable = 0;
    tbObject* a = newThing(1);
    tbObject* b = newThing(2);
    tbObject* c = newThing(3);
    __tbObjStore(&variable, b);
    /* variable still holds b, so Delete leaves a zombie: it compares equal to null but keeps its
       place for Next and Prev, which give 3 and 1. */
    __tbObjDelete(b);
    logInt("deleted equals Null=", __tbObjCompare(AS_OBJECT(variable), 0) == 0);
    logInt("live differs from Null=", __tbObjCompare(a, 0));
    logInt("next from zombie=", (int32_t)FIELDS(__tbObjNext(AS_OBJECT(variable)))[0]);
    logInt("prev from zombie=", (int32_t)FIELDS(__tbObjPrev(AS_OBJECT(variable)))[0]);
    logOrder("walk skips zombie:");
    /* The stats are taken before and after the last reference to the zombie is dropped. */
    _fruntimestats();
    __tbObjStore(&variable, 0);
    _fruntimestats();
    __tbObjDelete(b);  /* already deleted: nothing */
    __tbObjDelete(0);
    __tbObjDelete(a);
    __tbObjDelete(c);
}

static void deleteInsideForEach(void) {
    uint32_t variable = 0;
    int32_t visited = 0;
    for (int32_t i = 0; i < 5; ++i) newThing(i);
    for (int32_t more = __tbObjEachFirst(&variable, &Thing); more; more = __tbObjEachNext(&variable)) {
        ++visited;
        /* Deleting the current object inside the loop must still visit all five, and the loop
           variable ends at 0. */
        __tbObjDelete(AS_OBJECT(variable));
    }
    logInt("for-each deleting all visited=", visited);
    logInt("loop variable ends null=", variable == 0);
    logInt("none left=", __tbObjFirst(&Thing) == 0);
    /* Deleting the next object from inside the loop skips it. */
    tbObject* first = newThing(10);
    newThing(11);
    newThing(12);
    tbString* seen = S("counted walk deleting the next:");
    for (int32_t more = __tbObjEachFirst(&variable, &Thing); more; more = __tbObjEachNext(&variable)) {
        seen = __tbStrConcat(__tbStrConcat(seen, S(" ")), __tbStrFromInt((int32_t)FIELDS(AS_OBJECT(variable))[0]));
        /* When the first object is visited, the object after it (11) is deleted. */
        if (AS_OBJECT(variable) == first) __tbObjDelete(__tbObjNext(first));
    }
    _fdebuglog(seen);
    seen = S("uncounted walk:");
    /* The second, uncounted walk logs what is left after that deletion. */
    for (int32_t more = __tbObjEachFirst2(&variable, &Thing); more; more = __tbObjEachNext2(&variable))
        seen = __tbStrConcat(__tbStrConcat(seen, S(" ")), __tbStrFromInt((int32_t)FIELDS(AS_OBJECT(variable))[0]));
    _fdebuglog(seen);
    __tbObjDeleteEach(&Thing);
    _fruntimestats();
}

static void objectText(void) {
    tbObject* thing = newThing(7);
    FIELDS(thing)[1] = 0x3F000000; /* 0.5 */
    logObject("unassigned string field: ", thing);
    storeString(&FIELDS(thing)[2], S("a"));
    logObject("fields: ", thing);

    tbObject* self = __tbObjNew(&Node);
    FIELDS(self)[0] = 7;
    /* A node whose link field holds itself, so the object's text must cope with a cycle. */
    __tbObjStore(&FIELDS(self)[1], self);
    logObject("self: ", self);

    tbObject* head = __tbObjNew(&Node);
    tbObject* link = head;
    /* Builds a chain of nine nodes holding 1 to 9; link is left at the last node, the one holding
       9. */
    for (int32_t i = 1; i <= 9; ++i) {
        FIELDS(link)[0] = (uint32_t)i;
        if (i < 9) {
            tbObject* next = __tbObjNew(&Node);
            __tbObjStore(&FIELDS(link)[1], next);
            link = next;
        }
    }
    logObject("nine deep: ", head);
    /* Deleting the last node leaves node 8's link holding a deleted object, which the text then
       shows. */
    __tbObjDelete(link);
    logObject("deleted at the end: ", head);
    logObject("null: ", 0);

    tbObject* holder = __tbObjNew(&Holder);
    /* Field 0 of Holder holds the vector's storage; its three string slots must start at 0. */
    uint32_t* vector = WORDS(FIELDS(holder)[0]);
    logInt("vector storage zeroed=", vector != 0 && vector[0] == 0 && vector[2] == 0);
    storeString(&vector[0], S("x"));
    storeString(&vector[2], S("y"));
    logObject("vector field: ", holder);
    __tbObjDeleteEach(&Thing);
    __tbObjDeleteEach(&Node);
    __tbObjDeleteEach(&Holder);
    _fruntimestats();
}

/* A record reused after Delete starts with every field reset, and New still appends. */
static void reuseAfterDelete(void) {
    tbObject* a = newThing(1);
    tbObject* b = newThing(2);
    newThing(3);
    FIELDS(b)[1] = 0x3F000000;
    storeString(&FIELDS(b)[2], S("b"));
    __tbObjDelete(b);
    /* b's float and string fields were set before the delete, so d's text shows whether the reused
       record was reset. The order shows that d is appended after 3. */
    tbObject* d = newThing(4);
    logObject("new after Delete: ", d);
    logOrder("appended:");
    tbObject* holder = __tbObjNew(&Holder);
    uint32_t* vector = WORDS(FIELDS(holder)[0]);
    storeString(&vector[1], S("x"));
    /* The Node made here outlives the holder and is removed by the DeleteEach on Node at the end. */
    __tbObjStore(&FIELDS(holder)[1], __tbObjNew(&Node));
    __tbObjDelete(holder);
    holder = __tbObjNew(&Holder);
    vector = WORDS(FIELDS(holder)[0]);
    logInt("vector field fresh=", vector != 0 && vector[0] == 0 && vector[1] == 0 && vector[2] == 0);
    logObject("object field reset: ", holder);
    __tbObjDelete(a);
    __tbObjDeleteEach(&Thing);
    __tbObjDeleteEach(&Node);
    __tbObjDeleteEach(&Holder);
    _fruntimestats();
}

void __MAIN(void) {
    /* The command line can force a run straight into the null-object error, or make it call Next
       on null, before the normal sections run. */
    if (__tbStrCompare(_fcommandline(), S("null")) == 0) {
        logText("null object");
        __tbNullObjEx();
    }
    if (__tbStrCompare(_fcommandline(), S("next of null")) == 0) __tbObjNext(0);
    uint32_t none = 0;
    /* EachNext on a variable that holds 0 logs its result without any loop started. */
    logInt("each next from null=", __tbObjEachNext(&none));
    listsAndInsert();
    handles();
    zombies();
    deleteInsideForEach();
    objectText();
    reuseAfterDelete();
}
